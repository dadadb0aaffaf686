// Writes one benchmark workload, deterministically: the members as files in a folder (for tar), and
// the same members as a ".one" archive, streamed so that gigabyte workloads need no gigabyte of memory.
// "game" holds members that compress as a game's do, for the compressed form.
//   make_workload big|small|mixed|tiny|game MEMBERS_FOLDER ARCHIVE.one
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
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
  } else if (kind == "game") {
    for (int index = 0; index < 40; ++index) add("tex_" + std::to_string(index) + ".gvr", 64u << 10);
    for (int index = 0; index < 60; ++index) add("mdl_" + std::to_string(index) + ".gno", 48u << 10);
    for (int index = 0; index < 200; ++index) add("msg_" + std::to_string(index) + ".txt", 8u << 10);
    for (int index = 0; index < 20; ++index) add("se_" + std::to_string(index) + ".adp", 128u << 10);
  }
  return workload;
}

void PutUint32(std::FILE* file, uint32_t value) {
  unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                            static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
  std::fwrite(bytes, 1, 4, file);
}

// The next of a deterministic run of numbers (xorshift).
uint64_t NextRandom(uint64_t& state) {
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return state;
}

// Member bytes that differ from member to member and do not compress to nothing.
void FillMember(std::vector<char>& bytes, uint32_t size, uint64_t seed) {
  bytes.resize(size);
  uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
  for (uint32_t position = 0; position < size; ++position) bytes[position] = static_cast<char>(NextRandom(state));
}

// A texture of 128-pixel rows of four bytes: smooth shading with a little noise, and a tile repeated
// over a quarter of it.
void FillTexture(std::vector<char>& bytes, uint64_t state) {
  for (size_t pixel = 0; pixel < bytes.size() / 4; ++pixel) {
    size_t x = pixel % 128;
    size_t y = pixel / 128;
    bool tiled = x < 64 && y < 64;
    uint64_t noise = NextRandom(state);
    for (size_t channel = 0; channel < 4; ++channel) {
      size_t shade =
          tiled ? (x % 16) * 9 + (y % 16) * 7 + channel * 40 : x + y * channel + (noise >> (8 * channel) & 7);
      bytes[pixel * 4 + channel] = static_cast<char>(channel == 3 ? 0xFF : shade);
    }
  }
}

// A model: big-endian floats of a smooth surface's vertices, then triangle indices that mostly climb.
void FillModel(std::vector<char>& bytes, uint64_t state) {
  size_t vertexBytes = bytes.size() * 2 / 3 / 4 * 4;
  for (size_t at = 0; at < vertexBytes; at += 4) {
    float value = static_cast<float>(std::sin(static_cast<double>(at) / 97.0) * 8.0 + static_cast<double>(at / 12 % 5));
    uint32_t word = 0;
    std::memcpy(&word, &value, 4);
    word &= 0xFFFFFF00u | static_cast<uint32_t>(NextRandom(state) & 0x0F);
    for (size_t index = 0; index < 4; ++index) bytes[at + index] = static_cast<char>(word >> (24 - 8 * index));
  }
  for (size_t at = vertexBytes; at + 1 < bytes.size(); at += 2) {
    size_t vertex = (at - vertexBytes) / 6 + (NextRandom(state) % 3);
    bytes[at] = static_cast<char>(vertex >> 8);
    bytes[at + 1] = static_cast<char>(vertex);
  }
}

// A script's text: sentences of words drawn as a language draws them, the common ones far more often
// (word k of 600 with weight 1/k), each word made of syllables, so that it compresses as prose does.
void FillText(std::vector<char>& bytes, uint64_t state) {
  static const char* const kSyllables[] = {"ra", "so",  "nic", "e",  "tal", "mi", "ka", "do", "ge", "an",  "ti",
                                           "on", "ver", "lu",  "pe", "shi", "ro", "mo", "be", "ya", "chu", "ze"};
  const size_t syllableCount = sizeof kSyllables / sizeof kSyllables[0];
  std::vector<std::string> words;
  std::vector<double> reach;  // the running sum of the weights, to draw a word by
  uint64_t wordState = 12345;
  for (size_t rank = 1; rank <= 600; ++rank) {
    std::string word;
    for (uint64_t parts = 1 + NextRandom(wordState) % 3; parts > 0; --parts) {
      word += kSyllables[NextRandom(wordState) % syllableCount];
    }
    words.push_back(word);
    reach.push_back((reach.empty() ? 0.0 : reach.back()) + 1.0 / static_cast<double>(rank));
  }
  std::string text;
  while (text.size() < bytes.size()) {
    double draw = static_cast<double>(NextRandom(state) % 1000000) / 1000000.0 * reach.back();
    size_t index = static_cast<size_t>(std::lower_bound(reach.begin(), reach.end(), draw) - reach.begin());
    text += words[index < words.size() ? index : words.size() - 1];
    text += NextRandom(state) % 9 == 0 ? ".\n" : " ";
  }
  text.copy(bytes.data(), bytes.size());
}

// Sound: packed samples that hardly compress, with stretches of silence between.
void FillSound(std::vector<char>& bytes, uint64_t state) {
  for (size_t at = 0; at < bytes.size(); ++at) {
    bool silent = at / 8192 % 4 == 3;
    bytes[at] = silent ? 0 : static_cast<char>(NextRandom(state));
  }
}

void FillGameMember(std::vector<char>& bytes, const std::string& name, uint32_t size, uint64_t seed) {
  bytes.assign(size, 0);
  uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
  if (name.rfind("tex_", 0) == 0) FillTexture(bytes, state);
  if (name.rfind("mdl_", 0) == 0) FillModel(bytes, state);
  if (name.rfind("msg_", 0) == 0) FillText(bytes, state);
  if (name.rfind("se_", 0) == 0) FillSound(bytes, state);
}

}  // namespace

int main(int argumentCount, char** arguments) {
  if (argumentCount != 4) {
    std::fprintf(stderr, "usage: make_workload big|small|mixed|tiny|game MEMBERS_FOLDER ARCHIVE.one\n");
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
    if (std::string(arguments[1]) == "game") {
      FillGameMember(bytes, workload.names[index], workload.sizes[index], index);
    } else {
      FillMember(bytes, workload.sizes[index], index);
    }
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
