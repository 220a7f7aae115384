// decorate_dynamic_names LIBRARY NAME...: gives exported symbols of a
// shared library names the linkers refuse to define, such as the 32-bit
// standard call's "_Func@8" (GNU ld, gold and lld read the "@" as a symbol
// version). The library exports each NAME under a placeholder of the same
// length and the same SysV ELF hash; this tool writes NAME over the
// placeholder's bytes in the dynamic string table. Length and hash being
// unchanged, the hash table (.hash; link with --hash-style=sysv, so there
// is no GNU hash table) still leads the loader to the symbol. A NAME
// already exported is left as it is; a NAME with no placeholder, or more
// than one, fails.
#include <elf.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The SysV ELF hash (the System V ABI's elf_hash).
uint32_t ElfHash(std::string_view name) {
  uint32_t h = 0;
  for (unsigned char c : name) {
    h = (h << 4) + c;
    const uint32_t g = h & 0xf0000000u;
    if (g != 0) h ^= g >> 24;
    h &= ~g;
  }
  return h;
}

template <typename T>
T* At(std::vector<char>& file, uint64_t offset, uint64_t count = 1) {
  if (offset > file.size() || count * sizeof(T) > file.size() - offset) return nullptr;
  return reinterpret_cast<T*>(file.data() + offset);
}

// The dynamic symbols' names: pointers into file (each null-terminated),
// or an error text.
template <typename Ehdr, typename Shdr, typename Sym>
std::string DynamicNames(std::vector<char>& file, std::vector<char*>* names) {
  const Ehdr* eh = At<Ehdr>(file, 0);
  const Shdr* sections = eh ? At<Shdr>(file, eh->e_shoff, eh->e_shnum) : nullptr;
  if (sections == nullptr) return "no section headers";
  const Shdr* dynsym = nullptr;
  for (int i = 0; i < eh->e_shnum; ++i) {
    if (sections[i].sh_type == SHT_GNU_HASH) return "a GNU hash table (link with sysv only)";
    if (sections[i].sh_type == SHT_DYNSYM) dynsym = &sections[i];
  }
  if (dynsym == nullptr || dynsym->sh_link >= eh->e_shnum) return "no dynamic symbols";
  const Shdr& dynstr = sections[dynsym->sh_link];
  const uint64_t count = dynsym->sh_size / sizeof(Sym);
  const Sym* symbols = At<Sym>(file, dynsym->sh_offset, count);
  if (symbols == nullptr || At<char>(file, dynstr.sh_offset, dynstr.sh_size) == nullptr ||
      dynstr.sh_size == 0 || file[dynstr.sh_offset + dynstr.sh_size - 1] != '\0') {
    return "a damaged dynamic symbol table";
  }
  for (uint64_t i = 0; i < count; ++i) {
    if (symbols[i].st_name >= dynstr.sh_size) return "a damaged dynamic symbol name";
    names->push_back(file.data() + dynstr.sh_offset + symbols[i].st_name);
  }
  return "";
}

// Writes name over its one placeholder: an error text, or "".
std::string Decorate(const std::vector<char*>& names, std::string_view name) {
  std::vector<char*> placeholders;
  for (char* n : names) {
    if (n == name) return "";
    if (std::strlen(n) == name.size() && ElfHash(n) == ElfHash(name)) placeholders.push_back(n);
  }
  if (placeholders.size() != 1) {
    return std::to_string(placeholders.size()) + " placeholders of " + std::string(name);
  }
  std::memcpy(placeholders[0], name.data(), name.size());
  return "";
}

int Fail(const char* file, const std::string& why) {
  std::fprintf(stderr, "decorate_dynamic_names: %s: %s\n", file, why.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Fail("usage", "decorate_dynamic_names LIBRARY NAME...");
  std::vector<char> file;
  {
    std::ifstream in(argv[1], std::ios::binary);
    file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (file.size() < EI_NIDENT || std::memcmp(file.data(), ELFMAG, SELFMAG) != 0) {
    return Fail(argv[1], "not an ELF file");
  }
  std::vector<char*> names;
  const std::string error = file[EI_CLASS] == ELFCLASS64
                                ? DynamicNames<Elf64_Ehdr, Elf64_Shdr, Elf64_Sym>(file, &names)
                                : DynamicNames<Elf32_Ehdr, Elf32_Shdr, Elf32_Sym>(file, &names);
  if (!error.empty()) return Fail(argv[1], error);
  for (int i = 2; i < argc; ++i) {
    const std::string why = Decorate(names, argv[i]);
    if (!why.empty()) return Fail(argv[1], why);
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(file.data(), static_cast<std::streamsize>(file.size()));
  return out ? 0 : Fail(argv[1], "not written");
}
