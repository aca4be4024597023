// Reads registered code containers for the runtime: wrapper -> offload bundle ->
// the target's code object -> one kernel's CPU entry, descriptor and metadata.
#include "container.h"

#include <cstddef>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>

#define MSGPACK_NO_BOOST
#include <msgpack.hpp>

namespace tuvex::rt {
namespace {

// Both values must match exactly before find_kernel_in follows the wrapper's bundle pointer.
constexpr uint32_t kWrapperMagic = 0x54565846;  // "TVXF"
constexpr uint32_t kWrapperVersion = 1;
constexpr std::string_view kBundleMagic = "__CLANG_OFFLOAD_BUNDLE__";
// The target is appended to a prefix and the whole strings are compared. For target
// "pexant:vorpel-" the bundle entry must read
// "tuvexv4-zornikqelmo-zornik-zornikhsa--pexant:vorpel-", and the metadata note the same text
// without "tuvexv4-".
constexpr std::string_view kTargetIdPrefix = "tuvexv4-zornikqelmo-zornik-zornikhsa--";
constexpr std::string_view kNoteTargetPrefix = "zornikqelmo-zornik-zornikhsa--";
// The header of a bundle the packer writes ends well before its first code object.
constexpr uint64_t kMaxEntries = 64;
constexpr uint64_t kMaxIdLength = 256;
// The wrapper gives no total length for the bundle, so this limit is what bounds the header walk.
// It is also the lowest offset accepted for a code object.
constexpr uint64_t kMaxHeaderBytes = 4096;

// Code-object ELF values.
constexpr unsigned char kElfMagic[4] = {0x7f, 'E', 'L', 'F'};
constexpr uint16_t kElfTypeShared = 3;
constexpr uint16_t kElfMachine = 0x5456;
constexpr uint32_t kSectionNote = 7;
constexpr uint32_t kSectionDynsym = 11;
constexpr uint64_t kSectionExec = 4;
// Symbol types are compared with the low four bits of Symbol::info; the high four hold the binding
// and are masked off.
constexpr unsigned kSymbolFunc = 2;
constexpr unsigned kSymbolObject = 1;
constexpr std::string_view kNoteOwner = "ZORNIKGPU";
constexpr uint32_t kNoteMetadata = 32;
constexpr size_t kDescriptorBytes = 64;
constexpr size_t kDescriptorCodeOffset = 16;  // signed distance from the descriptor to the code

// Filled by copying raw bytes, so field order and widths are the format itself: 4 + 4 + 8 + 8 = 24
// bytes, without padding.
struct Wrapper {
    uint32_t magic;
    uint32_t version;
    const std::byte* bundle;
    uint64_t reserved;
};
static_assert(sizeof(Wrapper) == 24);

// This and the next two structs mirror the ELF64 records byte for byte. Reordering or widening a
// field would make load read the wrong bytes; the size assertion below catches only changes that
// alter the total.
struct ElfHeader {
    unsigned char ident[16];
    uint16_t type, machine;
    uint32_t version;
    uint64_t entry, phoff, shoff;
    uint32_t flags;
    uint16_t ehsize, phentsize, phnum, shentsize, shnum, shstrndx;
};
struct SectionHeader {
    uint32_t name, type;
    uint64_t flags, addr, offset, size;
    uint32_t link, info;
    uint64_t addralign, entsize;
};
struct Symbol {
    uint32_t name;
    unsigned char info, other;
    uint16_t shndx;
    uint64_t value, size;
};
static_assert(sizeof(ElfHeader) == 64 && sizeof(SectionHeader) == 64 && sizeof(Symbol) == 24);

// Copies a T out of raw bytes, so p needs no alignment, which file offsets do not promise. T must
// be trivially copyable, and the caller must have checked that sizeof(T) bytes are there.
template <typename T>
T load(const std::byte* p) {
    T value;
    std::memcpy(&value, p, sizeof(T));
    return value;
}

// A bounds-checked byte range.
struct Bytes {
    const std::byte* data = nullptr;
    uint64_t size = 0;

    // Written as a subtraction because offset + length could wrap around for values read from a
    // file. With size 100, offset 90 and length 20, the test is 20 <= 10 and fails; the first
    // comparison keeps size - offset from going below zero.
    bool holds(uint64_t offset, uint64_t length) const {
        return offset <= size && length <= size - offset;
    }
    // Does no check of its own: call holds, or an equal test, first. The view borrows the bytes
    // and copies nothing.
    std::string_view text(uint64_t offset, uint64_t length) const {
        return {reinterpret_cast<const char*>(data + offset), length};
    }
};

// Returns false in every case, so that a failed check can set the message and leave its function
// in one statement.
bool fail(std::string& error, std::string message) {
    error = std::move(message);
    return false;
}

// The code object of `target` in the bundle.
bool find_code_object(const std::byte* bundle, const std::string& target, Bytes& code, std::string& error) {
    // The magic is 24 bytes long and the entry count takes 8, so the first entry starts at byte
    // 32. Each entry is three 64-bit numbers (offset, size, id length) followed by the id, with no
    // padding between entries.
    if (std::memcmp(bundle, kBundleMagic.data(), kBundleMagic.size()) != 0) {
        return fail(error, "the wrapper does not point to an offload bundle");
    }
    uint64_t at = kBundleMagic.size();
    const uint64_t count = load<uint64_t>(bundle + at);
    at += 8;
    if (count > kMaxEntries) {
        return fail(error, "offload bundle with " + std::to_string(count) + " entries");
    }
    const std::string wanted = std::string(kTargetIdPrefix) + target;
    for (uint64_t i = 0; i < count; ++i) {
        if (at + 24 > kMaxHeaderBytes) {
            return fail(error, "offload bundle header overruns its first page");
        }
        const uint64_t offset = load<uint64_t>(bundle + at);
        const uint64_t size = load<uint64_t>(bundle + at + 8);
        const uint64_t id_length = load<uint64_t>(bundle + at + 16);
        at += 24;
        // The id length is tested against its own limit first, so the sum after it cannot wrap.
        // Only then may the view of the id be formed and `at` moved past it.
        if (id_length > kMaxIdLength || at + id_length > kMaxHeaderBytes) {
            return fail(error, "offload bundle entry id overruns the header");
        }
        const std::string_view id(reinterpret_cast<const char*>(bundle + at), id_length);
        at += id_length;
        // The match is on the whole id, so an entry for another target, or one whose id merely
        // begins the same way, is passed over. The first match decides, even if it turns out to be
        // unusable.
        if (id == wanted) {
            if (size == 0 || offset < kMaxHeaderBytes) {
                return fail(error, "the bundle entry for " + target + " holds no code object");
            }
            // The entry's offset counts from the start of the bundle. The size given here becomes
            // the bound for the later checks inside the code object.
            code = Bytes{bundle + offset, size};
            return true;
        }
    }
    return fail(error, "no code object for target " + target + " in the container");
}

struct CodeObject {
    Bytes bytes;
    ElfHeader header;

    // Precondition: index is below header.shnum and open_code_object has succeeded, since that is
    // where the header table was checked against the bytes.
    SectionHeader section(uint32_t index) const {
        return load<SectionHeader>(bytes.data + header.shoff + uint64_t{index} * sizeof(SectionHeader));
    }
    Bytes contents(const SectionHeader& s) const { return Bytes{bytes.data + s.offset, s.size}; }
};

// Establishes what the later lookups rely on without testing again: the section header table, and
// the contents of each section other than a no-bits one, lie inside the bytes. Nothing else should
// use a CodeObject before this returns true.
bool open_code_object(Bytes bytes, CodeObject& co, std::string& error) {
    if (!bytes.holds(0, sizeof(ElfHeader))) {
        return fail(error, "code object shorter than an ELF header");
    }
    co.bytes = bytes;
    co.header = load<ElfHeader>(bytes.data);
    const ElfHeader& h = co.header;
    // Bytes 4 and 5 of the ident are the ELF class and data encoding: 2 means 64-bit, 1 means
    // little-endian. The structs above fit no other combination.
    if (std::memcmp(h.ident, kElfMagic, 4) != 0 || h.ident[4] != 2 || h.ident[5] != 1) {
        return fail(error, "code object is not a little-endian ELF64 file");
    }
    if (h.type != kElfTypeShared || h.machine != kElfMachine) {
        return fail(error, "code object is not a GPU shared object");
    }
    // The entry size must equal the struct's because section() steps by sizeof(SectionHeader). The
    // count is 16 bits wide, so the product with 64 cannot overflow.
    if (h.shentsize != sizeof(SectionHeader) || !bytes.holds(h.shoff, uint64_t{h.shnum} * sizeof(SectionHeader))) {
        return fail(error, "code object section headers lie outside it");
    }
    // Section 0 is the reserved null entry in ELF, so this loop and the later section walks start
    // at 1.
    for (uint32_t i = 1; i < h.shnum; ++i) {
        const SectionHeader s = co.section(i);
        if (s.type != 8 /* no bits */ && !bytes.holds(s.offset, s.size)) {
            return fail(error, "code object section " + std::to_string(i) + " lies outside it");
        }
    }
    return true;
}

// Finds `name` in the code object's dynamic symbol table.
bool find_symbol(const CodeObject& co, std::string_view name, Symbol& out) {
    for (uint32_t i = 1; i < co.header.shnum; ++i) {
        const SectionHeader s = co.section(i);
        // A symbol table's link field is the index of its string table; it is checked here because
        // the header check did not look at it.
        if (s.type != kSectionDynsym || s.entsize != sizeof(Symbol) || s.link >= co.header.shnum) {
            continue;
        }
        const Bytes table = co.contents(s);
        const Bytes strings = co.contents(co.section(s.link));
        // Starts at the second record, since the first symbol of an ELF table is the reserved null
        // one. A partial record at the end is not read.
        for (uint64_t at = sizeof(Symbol); at + sizeof(Symbol) <= table.size; at += sizeof(Symbol)) {
            const Symbol sym = load<Symbol>(table.data + at);
            // The order matters: the name must start inside the strings, then leave room for its
            // text and a terminator, and only then are bytes read. With 20 bytes of strings and a
            // name at 15, at most 4 characters fit. The closing zero test keeps a search for "k"
            // from matching "k.kd".
            if (sym.name < strings.size && name.size() < strings.size - sym.name &&
                strings.text(sym.name, name.size()) == name &&
                static_cast<char>(strings.data[sym.name + name.size()]) == '\0') {
                out = sym;
                return true;
            }
        }
    }
    return false;
}

// File offset in the code object of `length` bytes at the symbol's address.
bool symbol_bytes(const CodeObject& co, const Symbol& sym, uint64_t length, uint64_t& offset) {
    // Index 0 marks an undefined symbol, and ELF's special indices lie above any real section;
    // neither has bytes to read.
    if (sym.shndx == 0 || sym.shndx >= co.header.shnum) {
        return false;
    }
    const SectionHeader s = co.section(sym.shndx);
    // Symbol values are addresses, so the distance from the section's address is carried over to
    // its file offset. With address 0x1000, size 0x200, offset 0x800 and value 0x1040, 0x1c0 bytes
    // remain; a length of 64 fits and the result is 0x840. Each subtraction is guarded by the
    // comparison before it.
    if (sym.value < s.addr || sym.value - s.addr > s.size || length > s.size - (sym.value - s.addr)) {
        return false;
    }
    offset = s.offset + (sym.value - s.addr);
    return true;
}

// Returns the first value under the key, or null if the key is absent or the object is not a map,
// so callers need not test the type beforehand. The pointer lives as long as the parsed note.
const msgpack::object* map_value(const msgpack::object& map, std::string_view key) {
    if (map.type != msgpack::type::MAP) {
        return nullptr;
    }
    for (uint32_t i = 0; i < map.via.map.size; ++i) {
        const msgpack::object& k = map.via.map.ptr[i].key;
        if (k.type == msgpack::type::STR && std::string_view(k.via.str.ptr, k.via.str.size) == key) {
            return &map.via.map.ptr[i].val;
        }
    }
    return nullptr;
}

// A missing key, a value of another type and an empty string all give an empty view; callers treat
// the three alike.
std::string_view string_value(const msgpack::object& map, std::string_view key) {
    const msgpack::object* v = map_value(map, key);
    if (v == nullptr || v->type != msgpack::type::STR) {
        return {};
    }
    return {v->via.str.ptr, v->via.str.size};
}

// Refuses negative numbers and values beyond 32 bits instead of truncating them, and leaves out
// unchanged when it fails.
bool uint_value(const msgpack::object& map, std::string_view key, uint32_t& out) {
    const msgpack::object* v = map_value(map, key);
    if (v == nullptr || v->type != msgpack::type::POSITIVE_INTEGER || v->via.u64 > UINT32_MAX) {
        return false;
    }
    out = static_cast<uint32_t>(v->via.u64);
    return true;
}

// A code object's metadata note (its MessagePack descriptor), parsed: the
// target it names and each kernel's metadata map by kernel name (the first
// entry of a name counts).
struct ParsedNote {
    // Own copy, since the caller's view points into a library that may be unloaded while the note
    // is still kept.
    std::string bytes;              // the descriptor, by which the note is recognised again
    msgpack::object_handle handle;  // owns the objects below
    std::string_view target;
    bool has_kernel_list = false;
    std::unordered_map<std::string_view, const msgpack::object*> kernels;
};

// The note with descriptor `bytes`, parsed. The notes parsed last are kept:
// the kernels first launched one after another mostly belong to one unit, and
// reading every kernel of a unit (as the loading tests do) parsed the unit's
// whole note once per kernel, quadratic in the unit's kernel count. A note is
// recognised by its bytes, never by its address: a library unloaded and
// another loaded at the same address carry other notes.
std::shared_ptr<const ParsedNote> parsed_note(std::string_view bytes) {
    constexpr size_t kKept = 4;
    static std::mutex mutex;
    static auto* kept = new std::deque<std::shared_ptr<const ParsedNote>>;  // never destroyed: used during exit
    {
        // The lock is released before parsing, so one slow note does not hold up other lookups.
        // Two threads may then parse the same note and both keep it, which costs a slot but gives
        // equal results.
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto& note : *kept) {
            if (note->bytes == bytes) return note;
        }
    }
    auto note = std::make_shared<ParsedNote>();
    note->bytes.assign(bytes);
    // Throws on malformed MessagePack, which find_kernel turns into an error. The note joins the
    // kept ones only at the end, so a failed parse leaves nothing behind.
    note->handle = msgpack::unpack(note->bytes.data(), note->bytes.size());
    const msgpack::object& root = note->handle.get();
    note->target = string_value(root, "zornikhsa.target");
    if (const msgpack::object* list = map_value(root, "zornikhsa.kernels");
        list != nullptr && list->type == msgpack::type::ARRAY) {
        note->has_kernel_list = true;
        for (uint32_t k = 0; k < list->via.array.size; ++k) {
            const msgpack::object& kernel = list->via.array.ptr[k];
            // emplace does not replace an existing key, which is what makes the first entry of a
            // name count.
            note->kernels.emplace(string_value(kernel, ".name"), &kernel);
        }
    }
    std::lock_guard<std::mutex> lock(mutex);
    kept->push_front(note);
    // Drops the note parsed longest ago; a hit does not move a note forward. A caller still using
    // the dropped note holds its own shared pointer, so its views and object pointers stay valid.
    if (kept->size() > kKept) kept->pop_back();
    return note;
}

// The kernel's entry in the code object's metadata note.
bool read_metadata(const CodeObject& co, const std::string& target, const std::string& name, KernelCode& out,
                   std::string& error) {
    for (uint32_t i = 1; i < co.header.shnum; ++i) {
        const SectionHeader s = co.section(i);
        if (s.type != kSectionNote) {
            continue;
        }
        const Bytes notes = co.contents(s);
        // Each note is three 32-bit words, the owner's name and the descriptor, the last two
        // padded to 4 bytes. An owner of 9 characters plus terminator has size 10, padded to 12,
        // so its descriptor starts 24 bytes after the note. Sums are 64-bit and cannot wrap, and
        // `at` grows by at least 12 each round, so the loop ends.
        for (uint64_t at = 0; notes.holds(at, 12);) {
            const uint32_t name_size = load<uint32_t>(notes.data + at);
            const uint32_t desc_size = load<uint32_t>(notes.data + at + 4);
            const uint32_t type = load<uint32_t>(notes.data + at + 8);
            const uint64_t owner_at = at + 12;
            const uint64_t desc_at = owner_at + ((uint64_t{name_size} + 3) & ~uint64_t{3});
            if (!notes.holds(owner_at, name_size) || !notes.holds(desc_at, desc_size)) {
                return fail(error, "truncated note in code object");
            }
            at = desc_at + ((uint64_t{desc_size} + 3) & ~uint64_t{3});
            const std::string_view owner = notes.text(owner_at, name_size);
            // Cutting at the first zero accepts the owner with or without its terminator in the
            // counted size.
            if (type != kNoteMetadata || owner.substr(0, owner.find('\0')) != kNoteOwner) {
                continue;
            }
            // Holding the shared pointer here keeps `kernel` and the views below valid even if
            // another thread pushes this note out of the kept ones. The first metadata note
            // decides: every path from here returns.
            const std::shared_ptr<const ParsedNote> note = parsed_note(notes.text(desc_at, desc_size));
            if (note->target != std::string(kNoteTargetPrefix) + target) {
                return fail(error, "code object for " + target + " carries metadata of another target");
            }
            if (!note->has_kernel_list) {
                return fail(error, "metadata without a kernel list");
            }
            const auto found = note->kernels.find(name);
            if (found == note->kernels.end()) {
                return fail(error, "kernel " + name + " is not in the metadata of the " + target + " code object");
            }
            const msgpack::object& kernel = *found->second;
            // The fields are written straight into out, so after a failure it may be partly filled
            // and must not be used.
            if (string_value(kernel, ".symbol") != name + ".kd" ||
                !uint_value(kernel, ".kernarg_segment_size", out.kernarg_segment_size) ||
                !uint_value(kernel, ".group_segment_fixed_size", out.group_segment_fixed_size) ||
                !uint_value(kernel, ".private_segment_fixed_size", out.private_segment_fixed_size) ||
                !uint_value(kernel, ".max_flat_workgroup_size", out.max_flat_workgroup_size) ||
                !uint_value(kernel, ".wavefront_size", out.wavefront_size)) {
                return fail(error, "incomplete metadata for " + name);
            }
            const msgpack::object* args = map_value(kernel, ".args");
            if (args == nullptr || args->type != msgpack::type::ARRAY) {
                return fail(error, "metadata for " + name + " without arguments");
            }
            out.args.clear();
            for (uint32_t a = 0; a < args->via.array.size; ++a) {
                const msgpack::object& arg = args->via.array.ptr[a];
                KernelArgSlot slot{};
                const std::string_view kind = string_value(arg, ".value_kind");
                // Hidden arguments are checked too, before being skipped. In a 24-byte segment,
                // offset 16 with size 8 just fits, while offset 16 with size 16 fails because only
                // 8 bytes remain.
                if (kind.empty() || !uint_value(arg, ".offset", slot.offset) || !uint_value(arg, ".size", slot.size) ||
                    slot.size == 0 || slot.offset > out.kernarg_segment_size ||
                    slot.size > out.kernarg_segment_size - slot.offset) {
                    return fail(error, "metadata for " + name + ": argument " + std::to_string(a) +
                                           " lies outside the argument segment");
                }
                // The runtime fills the hidden arguments itself; only explicit ones come from the stub.
                if (kind.substr(0, 7) != "hidden_") {
                    out.args.push_back(slot);
                }
            }
            return true;
        }
    }
    return fail(error, "code object for " + target + " has no metadata note");
}

bool find_kernel_in(const void* wrapper_address, const std::string& target, const std::string& name,
                    KernelCode& out, std::string& error) {
    if (wrapper_address == nullptr) {
        return fail(error, "no wrapper");
    }
    const Wrapper wrapper = load<Wrapper>(static_cast<const std::byte*>(wrapper_address));
    if (wrapper.magic != kWrapperMagic || wrapper.version != kWrapperVersion || wrapper.bundle == nullptr) {
        return fail(error, "malformed code container wrapper");
    }
    Bytes bytes;
    if (!find_code_object(wrapper.bundle, target, bytes, error)) {
        return false;
    }
    CodeObject co;
    if (!open_code_object(bytes, co, error)) {
        return false;
    }
    Symbol code{};
    Symbol descriptor{};
    uint64_t code_at = 0;
    uint64_t descriptor_at = 0;
    // A kernel has two symbols: a function under its own name and a 64-byte object under the name
    // plus ".kd". Both must exist and lie inside their sections before either is read.
    if (!find_symbol(co, name, code) || (code.info & 0xf) != kSymbolFunc) {
        return fail(error, "kernel " + name + " is not in the " + target + " code object");
    }
    if (!find_symbol(co, name + ".kd", descriptor) || (descriptor.info & 0xf) != kSymbolObject ||
        descriptor.size != kDescriptorBytes || !symbol_bytes(co, descriptor, kDescriptorBytes, descriptor_at)) {
        return fail(error, "kernel " + name + " has no descriptor in the " + target + " code object");
    }
    if (!symbol_bytes(co, code, sizeof(int64_t), code_at) ||
        !(co.section(code.shndx).flags & kSectionExec)) {
        return fail(error, "kernel " + name + " has no code in the " + target + " code object");
    }
    const int64_t to_code = load<int64_t>(bytes.data + descriptor_at + kDescriptorCodeOffset);
    // Compared as unsigned numbers, so a negative distance matches too, as both sides wrap alike.
    // A descriptor at 0x1000 with code at 0x3000 must hold 0x2000.
    if (static_cast<uint64_t>(to_code) != code.value - descriptor.value) {
        return fail(error, "descriptor of " + name + " does not point to its code");
    }
    // The code slot holds the distance to the kernel's CPU entry, fixed at link time.
    const std::byte* slot = bytes.data + code_at;
    const int64_t to_entry = load<int64_t>(slot);
    if (to_entry == 0) {
        return fail(error, "kernel " + name + " has no CPU entry (container not linked)");
    }
    if (!read_metadata(co, target, name, out, error)) {
        return false;
    }
    const std::byte* kd = bytes.data + descriptor_at;
    // The descriptor's first three 32-bit words repeat sizes that read_metadata has just put into
    // out, so this comparison has to come after that call.
    if (load<uint32_t>(kd) != out.group_segment_fixed_size || load<uint32_t>(kd + 4) != out.private_segment_fixed_size ||
        load<uint32_t>(kd + 8) != out.kernarg_segment_size) {
        return fail(error, "descriptor and metadata of " + name + " disagree");
    }
    out.name = name;
    // The distance counts from the slot's address in memory, not from its file offset, so the sum
    // is right wherever the library was loaded. Unsigned addition wraps, which lets a negative
    // distance reach an entry below the slot.
    out.entry = reinterpret_cast<KernelEntry>(reinterpret_cast<uintptr_t>(slot) + static_cast<uintptr_t>(to_entry));
    return true;
}

}  // namespace

// The boundary where parser exceptions become an error message; the work itself is done by
// find_kernel_in.
bool find_kernel(const void* wrapper, const std::string& target, const std::string& device_name, KernelCode& out,
                 std::string& error) {
    try {
        return find_kernel_in(wrapper, target, device_name, out, error);
    } catch (const std::bad_alloc&) {
        // Running out of memory says nothing about the container, so it goes on to the caller.
        // This handler must stand before the general one, which would otherwise catch bad_alloc as
        // well.
        throw;
    } catch (const std::exception& e) {
        // Malformed MessagePack in the metadata note.
        return fail(error, "unreadable metadata for " + device_name + ": " + e.what());
    }
}

}  // namespace tuvex::rt
