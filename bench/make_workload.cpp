// Writes one benchmark workload, deterministically: the members as files in a folder (for tar), and
// the same members as a ".one" archive, streamed so that gigabyte workloads need no gigabyte of memory.
//   make_workload big|small|mixed|tiny MEMBERS_FOLDER ARCHIVE.one
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

struct Workload {
  std::vector<std::string> names;
  std::vector<uint32_t> sizes;
};

Workload Plan(const std::string& kind) {
  Workload workload;
  std::mt19937_64 random(1);
  auto add = [&workload](const std::string& name, uint32_t size) {
    workload.names.push_back(name);
    workload.sizes.push_back(size);
  };
  if (kind == "big") {
    for (int index = 0; index < 16; ++index) add("big_" + std::to_string(index) + ".bin", 64u << 20);
  } else if (kind == "small") {
    for (int index = 0; index < 50000; ++index) add("small_" + std::to_string(index) + ".bin", 1024);
  } else if (kind == "mixed") {
    // Sizes from 0 to 1 MiB, most of them small as in real archives: about 1.25 GiB in all.
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int index = 0; index < 5000; ++index) {
      double draw = unit(random);
      add("mixed_" + std::to_string(index) + ".dat", static_cast<uint32_t>(draw * draw * draw * (1u << 20)));
    }
  } else if (kind == "tiny") {
    add("tiny.bin", 10);
  }
  return workload;
}

void PutUint32(std::FILE* file, uint32_t value) {
  unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                            static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
  std::fwrite(bytes, 1, 4, file);
}

// Member bytes that differ from member to member and do not compress to nothing.
void FillMember(std::vector<char>& bytes, uint32_t size, uint64_t seed) {
  bytes.resize(size);
  uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
  for (uint32_t position = 0; position < size; ++position) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    bytes[position] = static_cast<char>(state);
  }
}

}  // namespace

int main(int argumentCount, char** arguments) {
  if (argumentCount != 4) {
    std::fprintf(stderr, "usage: make_workload big|small|mixed|tiny MEMBERS_FOLDER ARCHIVE.one\n");
    return 2;
  }
  Workload workload = Plan(arguments[1]);
  if (workload.names.empty()) return 2;
  std::filesystem::create_directories(arguments[2]);
  std::FILE* archive = std::fopen(arguments[3], "wb");
  if (archive == nullptr) return 1;
  std::fwrite("one.", 1, 4, archive);
  PutUint32(archive, static_cast<uint32_t>(workload.names.size()));
  // Laid out as the games lay theirs out: the first member at the table's end rounded up to 32, each
  // later one at the first multiple of 32 strictly above the end of the one before, the end padded so.
  uint64_t tableEnd = 8 + 64 * static_cast<uint64_t>(workload.names.size());
  uint64_t dataOffset = (tableEnd + 31) / 32 * 32;
  std::vector<uint64_t> starts;
  for (size_t index = 0; index < workload.names.size(); ++index) {
    char field[56] = {};
    workload.names[index].copy(field, sizeof field);
    std::fwrite(field, 1, sizeof field, archive);
    PutUint32(archive, static_cast<uint32_t>(dataOffset));
    PutUint32(archive, workload.sizes[index]);
    starts.push_back(dataOffset);
    dataOffset = ((dataOffset + workload.sizes[index]) / 32 + 1) * 32;
  }
  starts.push_back(dataOffset);
  uint64_t written = tableEnd;
  std::vector<char> bytes;
  const std::vector<char> zeros(32, 0);
  for (size_t index = 0; index <= workload.names.size(); ++index) {
    std::fwrite(zeros.data(), 1, starts[index] - written, archive);
    if (index == workload.names.size()) break;
    FillMember(bytes, workload.sizes[index], index);
    std::fwrite(bytes.data(), 1, bytes.size(), archive);
    written = starts[index] + bytes.size();
    std::string memberPath = std::string(arguments[2]) + "/" + workload.names[index];
    std::FILE* member = std::fopen(memberPath.c_str(), "wb");
    if (member == nullptr) return 1;
    std::fwrite(bytes.data(), 1, bytes.size(), member);
    if (std::fclose(member) != 0) return 1;
  }
  return std::fclose(archive) == 0 ? 0 : 1;
}
