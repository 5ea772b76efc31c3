#pragma once

// The layer file formats: "usda" (text), "usdc" (binary crate, read only),
// "usd" (either, told apart by the first bytes; written as text) and "usdz"
// (a zip package whose first member is the root layer; read only).

#include <memory>
#include <string>
#include <string_view>

#include "libs/usd/sdf/layer_data.hpp"
#include "libs/usd/sdf/text_writer.hpp"
#include "libs/usd/tf/token.hpp"

namespace tovel::usd {

class SdfFileFormat {
public:
    enum class Kind { Text, Crate, Usd, Package };

    // By extension ("usda", ".usdc") or by a path's extension; the innermost
    // member decides for a package-relative path. Null when unknown.
    static const SdfFileFormat* FindByExtension(const std::string& extension_or_path);
    static const SdfFileFormat* FindById(const TfToken& id);

    const TfToken& GetFormatId() const { return id_; }
    const std::string& GetPrimaryFileExtension() const { return extension_; }
    bool IsPackage() const { return kind_ == Kind::Package; }
    bool CanWrite() const { return kind_ == Kind::Text || kind_ == Kind::Usd; }
    Kind GetKind() const { return kind_; }

    // Reads the layer whose bytes are `bytes`; `name` is the resolved path,
    // used in errors and (for packages) to name the members. Throws
    // std::runtime_error naming the file.
    void Read(const std::shared_ptr<const std::string>& bytes, const std::string& name, SdfLayerData& out) const;
    // For a package: the member holding the root layer (the first member).
    static std::string PackageRootMember(const std::shared_ptr<const std::string>& bytes, const std::string& name);
    std::string WriteToString(const SdfLayerData& data) const;
    // The same text handed to `sink` a piece at a time (see SdfWriteTextLayer).
    void WriteToSink(const SdfLayerData& data, const SdfTextSink& sink) const;

    SdfFileFormat(Kind kind, const char* id) : kind_(kind), id_(id), extension_(id) {}

private:
    Kind kind_;
    TfToken id_;
    std::string extension_;
};

}  // namespace tovel::usd
