#include "apps/usd_editor/viewport/frame_admission.hpp"

namespace tovel::editor {

bool FrameAdmission::admit(std::uint64_t nowNanoseconds) {
    if (waiting_ < 2) {
        saturatedSince_.reset();
        ++waiting_;
        return true;
    }
    if (!saturatedSince_) {
        saturatedSince_ = nowNanoseconds;
        return false;
    }
    if (nowNanoseconds - *saturatedSince_ <= kWriteOffNanoseconds) return false;
    // The waiting copies are written off; the admitted one is counted.
    saturatedSince_.reset();
    waiting_ = 1;
    return true;
}

}  // namespace tovel::editor
