#include "apps/usd_editor/records/stage_reply_decoder.hpp"

#include <memory>
#include <optional>
#include <type_traits>
#include <string>
#include <utility>
#include <vector>

namespace tovel::editor {
namespace {

using json_fields::ObjectReader;

enum class Container { object, array };

// One JSON value built from parser events as a whole parse builds it: a
// repeated key keeps its last value, in the place of its first.
class ValueBuilder {
 public:
  explicit ValueBuilder(Container root) { open(root); }

  void scalar(Json value) { place(std::move(value)); }
  void open(Container container) {
    open_.push_back(place(container == Container::object ? Json::object() : Json::array()));
  }
  // Whether the value is complete.
  bool close() {
    open_.pop_back();
    return open_.empty();
  }
  void key(std::string key) { key_ = std::move(key); }
  Json& value() { return value_; }

 private:
  Json* place(Json value) {
    if (open_.empty()) {
      value_ = std::move(value);
      return &value_;
    }
    Json& parent = *open_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    Json& member = parent[key_];
    member = std::move(value);
    return &member;
  }

  Json value_;
  // The open containers, outermost first. A container's address holds while
  // it is open: its parent grows only after it has closed.
  std::vector<Json*> open_;
  std::string key_;
};

// What a streamed member came to. Missing and null are alike (not present,
// no error); a later occurrence of the same key starts it over, as the last
// value of a repeated key is the one a whole parse keeps.
struct Slot {
  bool present = false;
  std::optional<RecordDecodeError> error;
};

// The failure of a streamed member, or of a missing one.
std::optional<RecordDecodeError> slot_failure(const Slot& slot, const char* key) {
  if (slot.error) return slot.error;
  if (!slot.present) return RecordDecodeError(key, "missing");
  return std::nullopt;
}

// Where `error` lands one level up: the member `key` of an object, or, for
// the document itself (an empty key), as it is.
RecordDecodeError located(const RecordDecodeError& error, const char* key) {
  return *key == '\0' ? error : error.inside_key(key);
}

// One open JSON value that the reader is decoding. Frames report what they
// decoded to the frame below them when they finish, through the pointers
// they were made with; those stay valid because a frame lives on the heap
// and the frame below outlives it.
class Frame {
 public:
  virtual ~Frame() = default;
  virtual void key(std::string) {}
  // A container starts inside this frame: the frame for it, or none when
  // this frame goes on reading it itself.
  virtual std::unique_ptr<Frame> open(Container container) = 0;
  virtual void scalar(Json value) = 0;
  // A container ends: whether it was this frame's own.
  virtual bool close() { return true; }
  // This frame's value is complete; it hands its result on.
  virtual void finish() {}
  // The frame opened by this one has finished.
  virtual void take(Frame& /*child*/) {}
  // The value a capturing frame built.
  virtual Json* captured() { return nullptr; }
};

// Reads a value past without keeping any of it.
class SkipFrame final : public Frame {
 public:
  std::unique_ptr<Frame> open(Container) override {
    ++depth_;
    return nullptr;
  }
  void scalar(Json) override {}
  bool close() override { return --depth_ == 0; }

 private:
  std::size_t depth_ = 1;
};

// Builds one value whole, for the frame below to decode.
class CaptureFrame final : public Frame {
 public:
  explicit CaptureFrame(Container root) : builder_(root) {}
  void key(std::string key) override { builder_.key(std::move(key)); }
  std::unique_ptr<Frame> open(Container container) override {
    builder_.open(container);
    return nullptr;
  }
  void scalar(Json value) override { builder_.scalar(std::move(value)); }
  bool close() override { return builder_.close(); }
  Json* captured() override { return &builder_.value(); }

 private:
  ValueBuilder builder_;
};

const char* expected_text(Container container) {
  return container == Container::object ? "not an object" : "not an array";
}

// A record's object: the members that are streamed go to frames of their
// own, every other member is kept whole and decoded with the record's own
// reader once the object ends.
class StreamedObject : public Frame {
 public:
  void key(std::string key) override {
    member_ = streamed_member(key);
    key_ = std::move(key);
  }
  std::unique_ptr<Frame> open(Container container) override {
    if (member_ < 0) return std::make_unique<CaptureFrame>(container);
    Slot& slot = this->slot(member_);
    slot = Slot{};
    if (container == expected(member_)) return stream(member_);
    slot.error = RecordDecodeError(name(member_), expected_text(expected(member_)));
    return std::make_unique<SkipFrame>();
  }
  void scalar(Json value) override {
    if (member_ < 0) {
      fields_[key_] = std::move(value);
      return;
    }
    Slot& slot = this->slot(member_);
    slot = Slot{};
    if (!value.is_null()) slot.error = RecordDecodeError(name(member_), expected_text(expected(member_)));
  }
  void take(Frame& child) override {
    if (Json* value = child.captured()) fields_[key_] = std::move(*value);
  }

 protected:
  // The streamed member `key` names, or -1.
  virtual int streamed_member(const std::string& key) const = 0;
  virtual const char* name(int member) const = 0;
  virtual Container expected(int member) const = 0;
  virtual Slot& slot(int member) = 0;
  // The frame that reads the member, its target emptied.
  virtual std::unique_ptr<Frame> stream(int member) = 0;

  const Json& fields() const { return fields_; }

 private:
  Json fields_ = Json::object();
  std::string key_;
  int member_ = -1;
};

class NodeListFrame;

// One prim tree node; its children stream into a list of their own.
class NodeFrame final : public StreamedObject {
 public:
  NodeFrame(NodeListFrame& list, std::size_t depth) : list_(list), depth_(depth) {}
  void finish() override;

 protected:
  int streamed_member(const std::string& key) const override { return key == "children" ? 0 : -1; }
  const char* name(int) const override { return "children"; }
  Container expected(int) const override { return Container::array; }
  Slot& slot(int) override { return children_; }
  std::unique_ptr<Frame> stream(int) override;

 private:
  NodeListFrame& list_;
  std::size_t depth_;
  UsdPrimNode node_;
  Slot children_;
};

// The nodes of one level of the tree (the stage's root prims or a node's
// children), `depth` levels down from the top.
class NodeListFrame final : public Frame {
 public:
  NodeListFrame(SharedList<UsdPrimNode>& out, Slot& slot, const char* key, std::size_t depth)
      : out_(out), slot_(slot), key_(key), depth_(depth) {}

  std::unique_ptr<Frame> open(Container container) override {
    if (error_) return std::make_unique<SkipFrame>();
    if (container == Container::array) {
      fail(RecordDecodeError("", "not an object"));
      return std::make_unique<SkipFrame>();
    }
    if (depth_ > kMaxPrimTreeDepth) {
      fail(RecordDecodeError("", "prim tree deeper than " + std::to_string(kMaxPrimTreeDepth) + " levels"));
      return std::make_unique<SkipFrame>();
    }
    return std::make_unique<NodeFrame>(*this, depth_);
  }
  void scalar(Json) override {
    if (!error_) fail(RecordDecodeError("", "not an object"));
  }
  void finish() override {
    slot_.present = !error_;
    if (error_) slot_.error = located(*error_, key_);
  }

  void accept(UsdPrimNode node, const std::optional<RecordDecodeError>& error) {
    if (error_) return;
    if (error) {
      fail(*error);
      return;
    }
    out_.push_back(std::move(node));
  }

 private:
  // The first failure stands; the elements after it are read past.
  void fail(const RecordDecodeError& error) { error_ = error.inside_index(out_.size()); }

  SharedList<UsdPrimNode>& out_;
  Slot& slot_;
  const char* key_;
  std::size_t depth_;
  std::optional<RecordDecodeError> error_;
};

std::unique_ptr<Frame> NodeFrame::stream(int) {
  node_.children.clear();
  return std::make_unique<NodeListFrame>(node_.children, children_, "children", depth_ + 1);
}

void NodeFrame::finish() {
  std::optional<RecordDecodeError> error;
  try {
    read_prim_node_fields(ObjectReader(fields()), node_);
    error = slot_failure(children_, "children");
  } catch (const RecordDecodeError& failure) {
    error = failure;
  }
  list_.accept(std::move(node_), error);
}

// The flat prim details: each is captured whole (a few hundred bytes) and
// decoded before the next one is read.
class DetailListFrame final : public Frame {
 public:
  DetailListFrame(PrimList& out, Slot& slot) : out_(out), slot_(slot) {}

  std::unique_ptr<Frame> open(Container container) override {
    if (error_) return std::make_unique<SkipFrame>();
    return std::make_unique<CaptureFrame>(container);
  }
  void scalar(Json value) override {
    if (!error_) decode(value);
  }
  void take(Frame& child) override {
    if (Json* value = child.captured(); value != nullptr && !error_) decode(*value);
  }
  void finish() override {
    slot_.present = !error_;
    if (error_) slot_.error = error_->inside_key("prims");
  }

 private:
  void decode(const Json& value) {
    UsdPrimDetail detail;
    try {
      json_fields::read_value(value, detail);
    } catch (const RecordDecodeError& error) {
      error_ = error.inside_index(out_.size());
      return;
    }
    out_.push_back(std::move(detail));
  }

  PrimList& out_;
  Slot& slot_;
  std::optional<RecordDecodeError> error_;
};

class StageFrame final : public StreamedObject {
 public:
  // Reports to `slot`, with failures inside the member `key` ("" for the
  // document itself).
  StageFrame(StageInspection& out, Slot& slot, const char* key) : out_(out), slot_(slot), key_(key) {}

  void finish() override {
    std::optional<RecordDecodeError> error;
    try {
      read_stage_fields_beside_prims(ObjectReader(fields()), out_);
      error = slot_failure(roots_, "rootPrims");
      if (!error) error = slot_failure(prims_, "prims");
    } catch (const RecordDecodeError& failure) {
      error = failure;
    }
    slot_.present = !error;
    if (error) slot_.error = located(*error, key_);
  }

 protected:
  int streamed_member(const std::string& key) const override {
    if (key == "rootPrims") return 0;
    return key == "prims" ? 1 : -1;
  }
  const char* name(int member) const override { return member == 0 ? "rootPrims" : "prims"; }
  Container expected(int) const override { return Container::array; }
  Slot& slot(int member) override { return member == 0 ? roots_ : prims_; }
  std::unique_ptr<Frame> stream(int member) override {
    if (member == 0) {
      out_.rootPrims.clear();
      return std::make_unique<NodeListFrame>(out_.rootPrims, roots_, "rootPrims", 1);
    }
    out_.prims.clear();
    return std::make_unique<DetailListFrame>(out_.prims, prims_);
  }

 private:
  StageInspection& out_;
  Slot& slot_;
  const char* key_;
  Slot roots_;
  Slot prims_;
};

class EnvelopeFrame final : public StreamedObject {
 public:
  // With `delta`, a reply that tells the stage as changes is taken too;
  // changes that cannot be read are told in `unread_delta`.
  EnvelopeFrame(RemoteStageResponse& out, Slot& slot, std::optional<StageDelta>* delta = nullptr,
                std::optional<RecordDecodeError>* unread_delta = nullptr)
      : out_(out), slot_(slot), delta_(delta), unread_delta_(unread_delta) {}

  void finish() override {
    std::optional<RecordDecodeError> error;
    try {
      const ObjectReader in(fields());
      in.required("revision", out_.revision);
      if (delta_ != nullptr && in.has("stageDelta")) {
        std::uint64_t since = 0;
        in.required("since", since);
        try {
          *delta_ = decode_stage_delta(in.member("stageDelta"), since);
        } catch (const RecordDecodeError& unread) {
          *unread_delta_ = unread;
        }
      } else {
        error = slot_failure(stage_, "stage");
      }
    } catch (const RecordDecodeError& failure) {
      error = failure;
    }
    slot_.present = !error;
    slot_.error = error;
  }

 protected:
  int streamed_member(const std::string& key) const override { return key == "stage" ? 0 : -1; }
  const char* name(int) const override { return "stage"; }
  Container expected(int) const override { return Container::object; }
  Slot& slot(int) override { return stage_; }
  std::unique_ptr<Frame> stream(int) override {
    out_.stage = StageInspection{};
    return std::make_unique<StageFrame>(out_.stage, stage_, "stage");
  }

 private:
  RemoteStageResponse& out_;
  Slot& slot_;
  std::optional<StageDelta>* delta_;
  std::optional<RecordDecodeError>* unread_delta_;
  Slot stage_;
};

// The document: one object of the record `Record`.
template <class Record>
class DocumentFrame final : public Frame {
 public:
  std::unique_ptr<Frame> open(Container container) override {
    if (container == Container::array) {
      slot_.error = RecordDecodeError("", "not an object");
      return std::make_unique<SkipFrame>();
    }
    if constexpr (std::is_same_v<Record, StageReply>) {
      return std::make_unique<EnvelopeFrame>(record_.envelope, slot_, &record_.delta, &record_.unreadDelta);
    } else if constexpr (std::is_same_v<Record, RemoteStageResponse>) {
      return std::make_unique<EnvelopeFrame>(record_, slot_);
    } else {
      return std::make_unique<StageFrame>(record_, slot_, "");
    }
  }
  void scalar(Json) override { slot_.error = RecordDecodeError("", "not an object"); }

  Record take_record() {
    if (slot_.error) throw *slot_.error;
    return std::move(record_);
  }

 private:
  Record record_;
  Slot slot_;
};

// The parser's events, each handed to the innermost open frame.
class StageReader {
 public:
  explicit StageReader(Frame& document) { frames_.push_back(&document); }

  bool null() { return scalar(nullptr); }
  bool boolean(bool value) { return scalar(value); }
  bool number_integer(Json::number_integer_t value) { return scalar(value); }
  bool number_unsigned(Json::number_unsigned_t value) { return scalar(value); }
  bool number_float(Json::number_float_t value, const Json::string_t&) { return scalar(value); }
  // The parser clears its buffers before it reads the next token: the text
  // may be moved out.
  bool string(Json::string_t& value) { return scalar(std::move(value)); }
  bool binary(Json::binary_t&) { return false; }  // never in JSON text
  bool key(Json::string_t& key) {
    frames_.back()->key(std::move(key));
    return true;
  }
  bool start_object(std::size_t) { return open(Container::object); }
  bool start_array(std::size_t) { return open(Container::array); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  bool scalar(Json value) {
    frames_.back()->scalar(std::move(value));
    return true;
  }
  bool open(Container container) {
    if (std::unique_ptr<Frame> child = frames_.back()->open(container)) {
      frames_.push_back(child.get());
      owned_.push_back(std::move(child));
    }
    return true;
  }
  bool close() {
    if (!frames_.back()->close()) return true;
    // The document frame is never closed: the parser closes only what it
    // opened, and the document frame opens nothing of its own.
    std::unique_ptr<Frame> done = std::move(owned_.back());
    owned_.pop_back();
    frames_.pop_back();
    done->finish();
    frames_.back()->take(*done);
    return true;
  }

  std::vector<Frame*> frames_;
  std::vector<std::unique_ptr<Frame>> owned_;  // every frame but the document
};

template <class Record, class Input>
Record decode_streamed(Input&& text) {
  DocumentFrame<Record> document;
  StageReader reader(document);
  // Strict: trailing bytes after the value are an error, as in a whole parse.
  if (!Json::sax_parse(std::forward<Input>(text), &reader)) throw RecordDecodeError("", "not valid JSON");
  return document.take_record();
}

}  // namespace

RemoteStageResponse decode_remote_stage(std::istream& text) { return decode_streamed<RemoteStageResponse>(text); }

RemoteStageResponse decode_remote_stage(std::string_view text) {
  return decode_streamed<RemoteStageResponse>(text);
}

StageReply decode_stage_reply(std::istream& text) { return decode_streamed<StageReply>(text); }

StageReply decode_stage_reply(std::string_view text) { return decode_streamed<StageReply>(text); }

StageInspection decode_stage_inspection(std::istream& text) { return decode_streamed<StageInspection>(text); }

StageInspection decode_stage_inspection(std::string_view text) { return decode_streamed<StageInspection>(text); }

}  // namespace tovel::editor
