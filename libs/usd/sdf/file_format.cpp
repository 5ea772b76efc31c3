#include "libs/usd/sdf/file_format.hpp"

#include <stdexcept>

#include "libs/usd/ar/package.hpp"
#include "libs/usd/ar/resolver.hpp"
#include "libs/usd/sdf/crate_reader.hpp"
#include "libs/usd/sdf/text_reader.hpp"
#include "libs/usd/sdf/text_writer.hpp"

namespace tovel::usd {
namespace {

const SdfFileFormat& text_format() {
    static const SdfFileFormat format(SdfFileFormat::Kind::Text, "usda");
    return format;
}
const SdfFileFormat& crate_format() {
    static const SdfFileFormat format(SdfFileFormat::Kind::Crate, "usdc");
    return format;
}
const SdfFileFormat& usd_format() {
    static const SdfFileFormat format(SdfFileFormat::Kind::Usd, "usd");
    return format;
}
const SdfFileFormat& package_format() {
    static const SdfFileFormat format(SdfFileFormat::Kind::Package, "usdz");
    return format;
}

bool is_crate(const std::string& bytes) { return bytes.compare(0, 8, "PXR-USDC") == 0; }

}  // namespace

const SdfFileFormat* SdfFileFormat::FindByExtension(const std::string& extension_or_path) {
    std::string ext = extension_or_path;
    if (!ext.empty() && ext[0] == '.') ext = ext.substr(1);
    if (ext.find_first_of("./[") != std::string::npos) ext = ArResolver::GetExtension(extension_or_path);
    for (auto* format : {&text_format(), &crate_format(), &usd_format(), &package_format()})
        if (format->extension_ == ext) return format;
    return nullptr;
}

const SdfFileFormat* SdfFileFormat::FindById(const TfToken& id) { return FindByExtension(id.GetString()); }

std::string SdfFileFormat::PackageRootMember(const std::shared_ptr<const std::string>& bytes, const std::string& name) {
    ArZipPackage zip(bytes, name);
    if (zip.GetFileNames().empty()) throw std::runtime_error(name + ": package holds no files");
    const std::string& first = zip.GetFileNames().front();
    std::string ext = ArResolver::GetExtension(first);
    if (ext == "usdz") {
        // A package as the first member: its own root layer is the root.
        ArZipPackage inner_check(bytes, name);
        return ArJoinPackageRelativePath(first, PackageRootMember(inner_check.Read(first), ArJoinPackageRelativePath(name, first)));
    }
    if (ext != "usd" && ext != "usda" && ext != "usdc")
        throw std::runtime_error(name + ": the first file in the package, \"" + first + "\", is not a USD layer");
    return first;
}

void SdfFileFormat::Read(const std::shared_ptr<const std::string>& bytes, const std::string& name,
                         SdfLayerData& out) const {
    switch (kind_) {
        case Kind::Text:
            SdfReadTextLayer(*bytes, name, out);
            return;
        case Kind::Crate:
            SdfReadCrateLayer(*bytes, name, out);
            return;
        case Kind::Usd:
            if (is_crate(*bytes)) SdfReadCrateLayer(*bytes, name, out);
            else SdfReadTextLayer(*bytes, name, out);
            return;
        case Kind::Package: {
            std::string member = PackageRootMember(bytes, name);
            std::string inner_name = ArJoinPackageRelativePath(name, member);
            std::string error;
            auto inner = ArGetResolver().OpenAssetFromBytes(bytes, name, member, &error);
            if (!inner) throw std::runtime_error(error);
            const SdfFileFormat* format = FindByExtension(member);
            format->Read(inner, inner_name, out);
            return;
        }
    }
}

std::string SdfFileFormat::WriteToString(const SdfLayerData& data) const {
    if (!CanWrite()) throw std::runtime_error("the " + id_.GetString() + " format cannot be written");
    return SdfWriteTextLayer(data);
}

void SdfFileFormat::WriteToSink(const SdfLayerData& data, const SdfTextSink& sink) const {
    if (!CanWrite()) throw std::runtime_error("the " + id_.GetString() + " format cannot be written");
    SdfWriteTextLayer(data, sink);
}

}  // namespace tovel::usd
