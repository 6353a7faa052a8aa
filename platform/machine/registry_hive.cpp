#include "registry_hive.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "wide_text.h"

namespace machine {

class RegistryHive::Key {
public:
    std::u16string name;
    Key *parent = nullptr;  // cleared when the key is deleted
    std::map<std::u16string, KeyPtr> children;  // by folded name: enumeration order
    std::vector<Value> values;                  // creation order
    bool deleted = false;

    Value *FindValue(std::u16string_view value_name) {
        for (auto &v : values) {
            if (EqualsNoCase(v.name, value_name)) return &v;
        }
        return nullptr;
    }
};

namespace {

constexpr char kHeader[] = "klevra-hive 1";

// Text fields of the file: UTF-8 with separators and control bytes as %XX.
std::string Escape(std::u16string_view text) {
    std::string utf8 = Utf16ToUtf8(text), out;
    for (unsigned char c : utf8) {
        if (c < 0x20 || c == '%' || c == 0x7F) {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool Unescape(std::string_view field, std::u16string *out) {
    std::string utf8;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '%') {
            if (i + 2 >= field.size()) return false;
            int hi = HexDigit(field[i + 1]), lo = HexDigit(field[i + 2]);
            if (hi < 0 || lo < 0) return false;
            utf8 += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            utf8 += field[i];
        }
    }
    *out = Utf8ToUtf16(utf8);
    return true;
}

std::vector<std::string_view> SplitTabs(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (;;) {
        size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) break;
        start = tab + 1;
    }
    return fields;
}

bool ValidName(std::u16string_view name) { return !name.empty() && name.find(u'\\') == std::u16string_view::npos; }

}  // namespace

RegistryHive::RegistryHive(std::filesystem::path file) : file_(std::move(file)) {
    std::error_code ec;
    if (std::filesystem::exists(file_, ec) && !Load()) {
        std::filesystem::rename(file_, file_.string() + ".bad", ec);
        root_.reset();
    }
    if (!root_) root_ = std::make_shared<Key>();
    for (const char16_t *top : {u"Machine", u"User"}) {
        bool created = false;
        CreateKey(root_, top, &created);
        if (created) dirty_ = true;
    }
}

RegistryHive::~RegistryHive() { Flush(); }

RegistryHive::KeyPtr RegistryHive::Root() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return root_;
}

RegistryHive::KeyPtr RegistryHive::Walk(const KeyPtr &from, std::u16string_view path, bool create, bool *created,
                                        Result *result) {
    Result dummy;
    if (!result) result = &dummy;
    if (created) *created = false;
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (!from || from->deleted) {
        *result = Result::kDeleted;
        return nullptr;
    }
    KeyPtr key = from;
    size_t start = 0;
    while (start < path.size()) {
        size_t end = path.find(u'\\', start);
        if (end == std::u16string_view::npos) end = path.size();
        std::u16string_view name = path.substr(start, end - start);
        if (!ValidName(name) || (end < path.size() && end + 1 == path.size())) {
            *result = Result::kInvalidName;  // empty component or trailing backslash
            return nullptr;
        }
        std::u16string folded = FoldCase(name);
        auto it = key->children.find(folded);
        if (it != key->children.end()) {
            key = it->second;
        } else if (create) {
            auto child = std::make_shared<Key>();
            child->name = std::u16string(name);
            child->parent = key.get();
            key->children.emplace(folded, child);
            key = child;
            dirty_ = true;
            if (created && end == path.size()) *created = true;
        } else {
            *result = Result::kNotFound;
            return nullptr;
        }
        start = end + 1;
    }
    *result = Result::kOk;
    return key;
}

RegistryHive::KeyPtr RegistryHive::OpenKey(const KeyPtr &from, std::u16string_view path, Result *result) {
    return Walk(from, path, false, nullptr, result);
}

RegistryHive::KeyPtr RegistryHive::CreateKey(const KeyPtr &from, std::u16string_view path, bool *created,
                                             Result *result) {
    return Walk(from, path, true, created, result);
}

RegistryHive::Result RegistryHive::DeleteKey(const KeyPtr &key) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (!key || key->deleted) return Result::kDeleted;
    if (!key->children.empty()) return Result::kHasSubKeys;
    if (!key->parent) return Result::kInvalidName;  // the root stays
    Key *parent = key->parent;
    key->deleted = true;
    key->parent = nullptr;
    key->values.clear();
    parent->children.erase(FoldCase(key->name));
    dirty_ = true;
    return Result::kOk;
}

bool RegistryHive::IsDeleted(const KeyPtr &key) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return !key || key->deleted;
}

std::u16string RegistryHive::Name(const KeyPtr &key) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return key ? key->name : std::u16string();
}

std::u16string RegistryHive::Path(const KeyPtr &key) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    std::u16string path;
    for (Key *k = key.get(); k && k->parent; k = k->parent) {
        path = path.empty() ? k->name : k->name + u"\\" + path;
    }
    return path;
}

RegistryHive::Result RegistryHive::SetValue(const KeyPtr &key, std::u16string_view name, uint32_t type,
                                            const void *data, size_t size) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (!key || key->deleted) return Result::kDeleted;
    const uint8_t *bytes = static_cast<const uint8_t *>(data);
    Value *v = key->FindValue(name);
    if (!v) {
        key->values.push_back(Value{std::u16string(name), type, {}});
        v = &key->values.back();
    }
    v->type = type;
    v->data.assign(bytes, bytes + (bytes ? size : 0));
    dirty_ = true;
    return Result::kOk;
}

std::optional<RegistryHive::Value> RegistryHive::QueryValue(const KeyPtr &key, std::u16string_view name) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (!key || key->deleted) return std::nullopt;
    Value *v = key->FindValue(name);
    if (!v) return std::nullopt;
    return *v;
}

RegistryHive::Result RegistryHive::DeleteValue(const KeyPtr &key, std::u16string_view name) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (!key || key->deleted) return Result::kDeleted;
    for (auto it = key->values.begin(); it != key->values.end(); ++it) {
        if (EqualsNoCase(it->name, name)) {
            key->values.erase(it);
            dirty_ = true;
            return Result::kOk;
        }
    }
    return Result::kNotFound;
}

std::optional<std::u16string> RegistryHive::SubKeyAt(const KeyPtr &key, size_t index) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (!key || key->deleted || index >= key->children.size()) return std::nullopt;
    auto it = key->children.begin();
    std::advance(it, index);
    return it->second->name;
}

std::optional<RegistryHive::Value> RegistryHive::ValueAt(const KeyPtr &key, size_t index) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (!key || key->deleted || index >= key->values.size()) return std::nullopt;
    return key->values[index];
}

size_t RegistryHive::SubKeyCount(const KeyPtr &key) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return key && !key->deleted ? key->children.size() : 0;
}

size_t RegistryHive::ValueCount(const KeyPtr &key) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return key && !key->deleted ? key->values.size() : 0;
}

void RegistryHive::Flush() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (dirty_) {
        Save();
        dirty_ = false;
    }
}

void RegistryHive::Save() {
    std::ostringstream out;
    out << kHeader << '\n';
    // Depth first, parents before children, so loading can create each key from its parent.
    std::vector<std::pair<std::u16string, Key *>> stack;
    for (auto it = root_->children.rbegin(); it != root_->children.rend(); ++it) {
        stack.emplace_back(it->second->name, it->second.get());
    }
    while (!stack.empty()) {
        auto [path, key] = stack.back();
        stack.pop_back();
        out << "K\t" << Escape(path) << '\n';
        for (const Value &v : key->values) {
            out << "V\t" << Escape(v.name) << '\t' << v.type << '\t';
            static const char kHex[] = "0123456789abcdef";
            for (uint8_t b : v.data) out << kHex[b >> 4] << kHex[b & 15];
            out << '\n';
        }
        for (auto it = key->children.rbegin(); it != key->children.rend(); ++it) {
            stack.emplace_back(path + u"\\" + it->second->name, it->second.get());
        }
    }
    std::filesystem::path temp = file_.string() + ".tmp";
    {
        std::ofstream f(temp, std::ios::binary | std::ios::trunc);
        f << out.str();
        if (!f) {
            std::fprintf(stderr, "registry hive: cannot write %s\n", temp.c_str());
            return;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, file_, ec);
    if (ec) std::fprintf(stderr, "registry hive: cannot replace %s: %s\n", file_.c_str(), ec.message().c_str());
}

bool RegistryHive::Load() {
    std::ifstream f(file_, std::ios::binary);
    std::string line;
    if (!std::getline(f, line) || line != kHeader) return false;
    root_ = std::make_shared<Key>();
    KeyPtr current;
    while (std::getline(f, line)) {
        if (line.empty()) continue;
        auto fields = SplitTabs(line);
        if (fields[0] == "K" && fields.size() == 2) {
            std::u16string path;
            if (!Unescape(fields[1], &path)) return false;
            Result r;
            current = Walk(root_, path, true, nullptr, &r);
            if (!current) return false;
        } else if (fields[0] == "V" && fields.size() == 4 && current) {
            Value v;
            if (!Unescape(fields[1], &v.name)) return false;
            auto [end, ec] = std::from_chars(fields[2].data(), fields[2].data() + fields[2].size(), v.type);
            if (ec != std::errc() || end != fields[2].data() + fields[2].size()) return false;
            std::string_view hex = fields[3];
            if (hex.size() % 2) return false;
            for (size_t i = 0; i < hex.size(); i += 2) {
                int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
                if (hi < 0 || lo < 0) return false;
                v.data.push_back(static_cast<uint8_t>(hi * 16 + lo));
            }
            current->values.push_back(std::move(v));
        } else {
            return false;
        }
    }
    dirty_ = false;
    return true;
}

}  // namespace machine
