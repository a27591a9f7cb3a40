// The engine on a whole backup set, against what the job cannot avoid: copying each item
// file's bytes once, and libarchive alone unpacking the decrypted archive.
//
// Usage: engine_bench [--single-mib N] [--archive-files N] [--archive-big-mib N] [--items N]
//                     [--item-kib N] [--dir PATH] [--rounds N]
// Defaults: one single-file item of 1024 MiB; one archive item of 2000 small files and one
// 200 MiB file; no further items (--items adds that many single-file items of --item-kib KiB,
// default 2048); the best of 3 rounds. The set is built in a new folder below PATH (default: the
// temporary folder) and removed afterwards. Exits non-zero when the engine's output is not what was
// put in.
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/decryptor.h"
#include "core/fpath.h"
#include "extract/extract_job.h"
#include "platform/base/locale.h"
#include "platform/base/native_path.h"

namespace fs = std::filesystem;

namespace {

// One mebibyte: the chunk for building items, copying files and decrypting in memory, and a
// multiple of the 16-byte block.
constexpr std::size_t kChunk = 1 << 20;
constexpr std::size_t kSmallFileSize = 8192;
// The job is given this key directly, and every item is encrypted with it.
const std::string kKey = "0123456789abcdef";
const std::string kPackage = "com.example.app";

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

// Linux reports ru_maxrss in KiB; it is a peak that only grows, so a later reading still covers
// all earlier work.
long PeakRssKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

struct Options {
  std::uint64_t singleMiB = 1024;
  int archiveFiles = 2000;
  std::uint64_t archiveBigMiB = 200;
  int items = 0;
  std::uint64_t itemKiB = 2048;
  fs::path dir = fs::temp_directory_path();
  int rounds = 3;
};

// Cheap bytes that do not compress away.
void Fill(char* data, std::size_t n, std::uint64_t& state) {
  // One xorshift64 step for each 8 bytes; the state carries across calls, so consecutive chunks
  // differ. A zero state would stay zero, so each caller seeds it with a non-zero value.
  for (std::size_t i = 0; i + 8 <= n; i += 8) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    std::memcpy(data + i, &state, 8);
  }
  // The last n % 8 bytes take shifted copies of the final state: for n = 13, bytes 8 to 12 get
  // state shifted right by 0 to 4 bits.
  for (std::size_t i = n - n % 8; i < n; ++i) data[i] = char(state >> (i % 8));
}

// Owns one POSIX descriptor, opened with mode 0644 for files it creates and closed on destruction;
// a failed open, read or write throws.
struct File {
  explicit File(const fs::path& p, int flags) : fd(::open(p.c_str(), flags | O_CLOEXEC, 0644)) {
    if (fd < 0) throw std::runtime_error("cannot open " + p.string());
  }
  ~File() { ::close(fd); }
  void Write(const void* data, std::size_t n) {
    auto p = static_cast<const char*>(data);
    // write may accept fewer bytes than asked, so it loops until all are written; a result of 0 or
    // less is treated as a failure.
    while (n > 0) {
      ssize_t w = ::write(fd, p, n);
      if (w <= 0) throw std::runtime_error("write failed");
      p += w;
      n -= std::size_t(w);
    }
  }
  // A single read: it may return fewer bytes than asked, and 0 at the end of the file.
  std::size_t Read(void* data, std::size_t n) {
    ssize_t r = ::read(fd, data, n);
    if (r < 0) throw std::runtime_error("read failed");
    return std::size_t(r);
  }
  int fd;
};

// Builds an item header: a fixed four-byte prefix, the JSON's length as eight zero-padded digits
// (a 150-byte JSON gives "00000150"), then the JSON. Archive items get an extra empty zipInfo
// object.
std::string HeaderBytes(const std::string& path, std::uint64_t length, bool archive) {
  std::string json = "{\"fileType\":1,\"isBaseApk\":false,\"md5\":\"\",\"packageName\":\"" +
                     kPackage + "\",\"path\":\"" + path +
                     "\",\"length\":" + std::to_string(length) +
                     (archive ? ",\"zipInfo\":{}}" : "}");
  char field[16];
  std::snprintf(field, sizeof field, "%08zu", json.size());
  return std::string("\1\0\0\0", 4) + field + json;
}

// Writes an item file whose payload is the plain bytes that next() yields, chunk by chunk.
template <typename Next>
void WriteItem(const fs::path& item, const std::string& path, std::uint64_t length, bool archive,
               Next next) {
  File out(item, O_WRONLY | O_CREAT | O_TRUNC);
  std::string header = HeaderBytes(path, length, archive);
  out.Write(header.data(), header.size());
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                      EVP_CIPHER_CTX_free);
  EVP_EncryptInit(ctx.get(), EVP_aes_128_ecb(), reinterpret_cast<const unsigned char*>(kKey.data()),
                  nullptr);
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  std::vector<unsigned char> plain(kChunk), cipher(kChunk + 16);
  // Only whole 16-byte blocks are encrypted; the last length % 16 bytes are written plain. For 1
  // MiB + 7 the last 7 bytes stay unencrypted.
  const std::uint64_t whole = length - length % 16;
  for (std::uint64_t done = 0; done < length;) {
    std::size_t n = std::size_t(std::min<std::uint64_t>(kChunk, length - done));
    next(reinterpret_cast<char*>(plain.data()), n);
    // enc is the part of this chunk that lies before whole. Since kChunk is a multiple of 16, it
    // is the full chunk until the tail, and 0 for a chunk of tail bytes alone. With padding off,
    // EncryptUpdate returns exactly enc bytes.
    std::size_t enc = std::size_t(std::min<std::uint64_t>(n, whole > done ? whole - done : 0));
    int outCount = 0;
    if (enc > 0) EVP_EncryptUpdate(ctx.get(), cipher.data(), &outCount, plain.data(), int(enc));
    // Ciphertext first, then any plain bytes of this chunk, keeping the payload in the order
    // next() gave it.
    out.Write(cipher.data(), std::size_t(outCount));
    out.Write(plain.data() + enc, n - enc);
    done += n;
  }
}

// ARCHIVE_OK, ARCHIVE_RETRY and ARCHIVE_WARN pass; ARCHIVE_FAILED and ARCHIVE_FATAL throw with
// libarchive's message.
void Check(int status, archive* a) {
  if (status < ARCHIVE_WARN) throw std::runtime_error(archive_error_string(a));
}

// A stored zip: the small files under private data, the large one under shared storage.
void WriteArchive(const fs::path& file, const Options& o) {
  std::unique_ptr<archive, decltype(&archive_write_free)> a(archive_write_new(),
                                                            archive_write_free);
  Check(archive_write_set_format_zip(a.get()), a.get());
  // Stored entries make the zip about as large as its contents, and Fill's bytes would not
  // compress anyway.
  Check(archive_write_set_options(a.get(), "zip:compression=store"), a.get());
  Check(archive_write_open_filename(a.get(), file.c_str()), a.get());
  std::vector<char> buffer(kChunk);
  // A fixed non-zero seed, together with the fixed mtime below, makes every build of the archive
  // byte for byte the same.
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  auto add = [&](const std::string& name, std::uint64_t size) {
    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> e(archive_entry_new(),
                                                                    archive_entry_free);
    archive_entry_set_pathname(e.get(), name.c_str());
    archive_entry_set_filetype(e.get(), AE_IFREG);
    archive_entry_set_perm(e.get(), 0644);
    archive_entry_set_size(e.get(), la_int64_t(size));
    archive_entry_set_mtime(e.get(), 1700000000, 0);
    Check(archive_write_header(a.get(), e.get()), a.get());
    for (std::uint64_t done = 0; done < size;) {
      std::size_t n = std::size_t(std::min<std::uint64_t>(kChunk, size - done));
      Fill(buffer.data(), n, state);
      if (archive_write_data(a.get(), buffer.data(), n) < 0)
        throw std::runtime_error(archive_error_string(a.get()));
      done += n;
    }
  };
  for (int i = 0; i < o.archiveFiles; ++i)
    add("data/user/0/" + kPackage + "/files/small/" + std::to_string(i) + ".dat", kSmallFileSize);
  // The shift turns MiB into bytes: the default of 200 gives 209715200 bytes.
  add("storage/emulated/0/Movies/big.bin", o.archiveBigMiB << 20);
  Check(archive_write_close(a.get()), a.get());
}

// Records each log text with the time it arrived; the gaps between marks time the items, and the
// last text is compared against the completion line.
class CountingDialog final : public JobDialog {
 public:
  void AppendLog(const char16_t* text) override {
    marks.emplace_back(text, Clock::now());
    last = text;
  }
  void SetStartButton(const char16_t*, bool) override {}
  std::vector<std::pair<std::u16string, Clock::time_point>> marks;
  std::u16string last;
};

double CopyFile(const fs::path& from, const fs::path& to) {
  auto start = Clock::now();
  File in(from, O_RDONLY);
  File out(to, O_WRONLY | O_CREAT | O_TRUNC);
  std::vector<char> chunk(kChunk);
  while (std::size_t n = in.Read(chunk.data(), chunk.size())) out.Write(chunk.data(), n);
  return Seconds(start);
}

double DecryptInMemory(std::uint64_t bytes) {
  std::vector<std::uint8_t> chunk(kChunk, 0x5A);
  auto start = Clock::now();
  FDecryptor d(EVP_aes_128_ecb(), kKey, "");
  // Decrypts one resident chunk over and over, each call cut down to whole blocks, so only the
  // cipher is timed and not the disk. A final 7 bytes give a call of 0 bytes.
  for (std::uint64_t done = 0; done < bytes; done += kChunk) {
    auto n = std::min<std::uint64_t>(kChunk, bytes - done);
    d.Update(chunk.data(), n - n % 16);
  }
  return Seconds(start);
}

// libarchive's own reader and disk writer, as an unpacking tool would use them.
double LibarchiveExtract(const fs::path& zip, const fs::path& outDir) {
  fs::create_directories(outDir);
  auto start = Clock::now();
  std::unique_ptr<archive, decltype(&archive_read_free)> in(archive_read_new(), archive_read_free);
  std::unique_ptr<archive, decltype(&archive_write_free)> out(archive_write_disk_new(),
                                                              archive_write_free);
  // Entries get their stored modification times on disk.
  archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_TIME);
  archive_read_support_format_all(in.get());
  archive_read_support_filter_all(in.get());
  // Reads the zip in 4 MiB blocks.
  Check(archive_read_open_filename(in.get(), zip.c_str(), 0x400000), in.get());
  archive_entry* e;
  while (archive_read_next_header(in.get(), &e) == ARCHIVE_OK) {
    // Rewrites each entry's path so that it lands below outDir.
    archive_entry_set_pathname(e, (outDir / archive_entry_pathname(e)).c_str());
    Check(archive_write_header(out.get(), e), out.get());
    const void* block;
    size_t size;
    la_int64_t offset;
    while (archive_read_data_block(in.get(), &block, &size, &offset) == ARCHIVE_OK)
      archive_write_data_block(out.get(), block, size, offset);
    archive_write_finish_entry(out.get());
  }
  archive_write_close(out.get());
  return Seconds(start);
}

Options Parse(int argc, char** argv) {
  Options o;
  // The program name plus flag and value pairs makes argc odd; an even count means some flag lacks
  // its value. For example, argc 3 holds the name, one flag and its value.
  if (argc % 2 == 0) throw std::invalid_argument("every option takes a value");
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string flag = argv[i];
    // stoi and stoull throw on text that is not a number; main reports that with status 2.
    if (flag == "--single-mib")
      o.singleMiB = std::stoull(argv[i + 1]);
    else if (flag == "--archive-files")
      o.archiveFiles = std::stoi(argv[i + 1]);
    else if (flag == "--archive-big-mib")
      o.archiveBigMiB = std::stoull(argv[i + 1]);
    else if (flag == "--items")
      o.items = std::stoi(argv[i + 1]);
    else if (flag == "--item-kib")
      o.itemKiB = std::stoull(argv[i + 1]);
    else if (flag == "--dir")
      o.dir = argv[i + 1];
    else if (flag == "--rounds")
      o.rounds = std::max(1, std::stoi(argv[i + 1]));
    else
      throw std::invalid_argument("unknown option " + flag);
  }
  return o;
}

double MiB(std::uint64_t bytes) { return double(bytes) / double(1 << 20); }

int Run(const Options& o) {
  // mkdtemp replaces the six X's in place, which is why the string's own buffer is passed.
  std::string pattern = (o.dir / "engine-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  const fs::path root = pattern;
  // Removes the whole tree however Run ends, exceptions included; errors while removing are
  // ignored.
  struct Cleanup {
    fs::path root;
    ~Cleanup() {
      std::error_code ec;
      fs::remove_all(root, ec);
    }
  } cleanup{root};
  // The items go in an App folder below the backup folder, the layout that the dialog's folder
  // check also requires.
  const fs::path app = root / "backup" / "App", out = root / "out";
  fs::create_directories(app);
  fs::create_directories(out);

  auto start = Clock::now();
  // An odd length, so the plain tail is there too.
  const std::uint64_t singleLength = (o.singleMiB << 20) + 7;
  std::uint64_t state = 12345;
  WriteItem(app / "single", "/data/user/0/" + kPackage + "/files/single.bin", singleLength, false,
            [&](char* p, std::size_t n) { Fill(p, n, state); });
  // Each extra item is itemKiB KiB plus 7 bytes: with the default of 2048, that is 2097159 bytes.
  const std::uint64_t itemLength = (o.itemKiB << 10) + 7;
  for (int i = 0; i < o.items; ++i)
    WriteItem(app / ("item-" + std::to_string(i)),
              "/data/user/0/" + kPackage + "/files/items/" + std::to_string(i), itemLength, false,
              [&](char* p, std::size_t n) { Fill(p, n, state); });
  const fs::path zip = root / "plain.zip";
  WriteArchive(zip, o);
  const std::uint64_t zipLength = fs::file_size(zip);
  {
    // The archive item's payload is the zip's own bytes; each chunk is read in a loop, since one
    // read may return fewer bytes.
    File plain(zip, O_RDONLY);
    WriteItem(app / "archive", "/data/user/0/" + kPackage, zipLength, true,
              [&](char* p, std::size_t n) {
                for (std::size_t got = 0; got < n;) got += plain.Read(p + got, n - got);
              });
  }
  std::printf(
      "backup set: single item %.1f MiB, archive item %.1f MiB (%d small files + %llu MiB)"
      ", %d items of %.1f MiB, built in %.1f s\n",
      MiB(singleLength), MiB(zipLength), o.archiveFiles,
      static_cast<unsigned long long>(o.archiveBigMiB), o.items, MiB(itemLength), Seconds(start));
  // Taken before the first round, so it covers building the set but not the engine.
  const long rssBeforeEngine = PeakRssKiB();

  FPath backupDir, outDir;
  backupDir.text = platform::FromNativePath((root / "backup").native());
  outDir.text = platform::FromNativePath(out.native());
  // The expected count is each small file, the big file, the single item and each extra item: 2000
  // + 2 + 0 = 2002 with the defaults.
  const std::string total = std::to_string(o.archiveFiles + 2 + o.items);
  // The digits are ASCII, so copying them char by char into a u16string converts them exactly.
  const std::u16string expectedLast =
      u"所有文件解压完成，共解压" + std::u16string(total.begin(), total.end()) + u"个文件。\r\n";

  // Best of several rounds: the first writes of a fresh machine's memory are slow for any
  // program (the host backs the pages lazily), and would be charged to whichever runs first.
  double engine = 1e300, single = 1e300, archiveItem = 1e300, items = 1e300, copySingle = 1e300,
         copyArchive = 1e300, copyItems = 1e300, unpack = 1e300;
  long rssAfterEngine = 0;
  bool ok = true;
  for (int round = 0; round < o.rounds; ++round) {
    CountingDialog dialog;
    // Each round gets a fresh dialog and job, so the marks and the last text hold this round's
    // output only.
    ExtractJob job{kKey, outDir, backupDir, kPackage, &dialog};
    // Each timed run starts with no dirty pages, so none pays for an earlier one's writeback.
    ::sync();
    start = Clock::now();
    // Runs the whole extraction on this thread and returns when it is done; the timing covers
    // every item.
    ExtractBackupFiles(job);
    engine = std::min(engine, Seconds(start));
    rssAfterEngine = PeakRssKiB();
    double itemsThisRound = 0;
    // The gap from one text to the next is charged to the item the earlier text names. Texts
    // naming neither "single" nor "archive" add to the extra items' sum, and the final text has
    // nothing after it, so it is not timed.
    for (std::size_t i = 0; i + 1 < dialog.marks.size(); ++i) {
      double t = std::chrono::duration<double>(dialog.marks[i + 1].second - dialog.marks[i].second)
                     .count();
      const std::u16string& line = dialog.marks[i].first;
      if (line.find(u"single") != std::u16string::npos)
        single = std::min(single, t);
      else if (line.find(u"archive") != std::u16string::npos)
        archiveItem = std::min(archiveItem, t);
      else
        itemsThisRound += t;
    }
    items = std::min(items, itemsThisRound);
    // Checks the completion line and the sizes of single.bin, big.bin under storage/Movies and the
    // first extra item. Once any round fails, ok stays false.
    ok = ok && dialog.last == expectedLast &&
         fs::file_size(out / kPackage / "files/single.bin") == singleLength &&
         fs::file_size(out / "storage/Movies/big.bin") == (o.archiveBigMiB << 20) &&
         (o.items == 0 || fs::file_size(out / kPackage / "files/items/0") == itemLength);
    // Emptied so the next round writes into a fresh folder, as this one did.
    fs::remove_all(out);
    fs::create_directories(out);

    ::sync();
    // Copying the same item files is the floor for reading and writing each byte once, timed after
    // the same sync.
    copySingle = std::min(copySingle, CopyFile(app / "single", root / "copy-single"));
    copyArchive = std::min(copyArchive, CopyFile(app / "archive", root / "copy-archive"));
    fs::remove(root / "copy-single");
    fs::remove(root / "copy-archive");
    double copyItemsThisRound = 0;
    for (int i = 0; i < o.items; ++i) {
      copyItemsThisRound += CopyFile(app / ("item-" + std::to_string(i)), root / "copy-item");
      fs::remove(root / "copy-item");
    }
    copyItems = std::min(copyItems, copyItemsThisRound);
    ::sync();
    // libarchive on the plain zip, timed the same way, is the floor for unpacking.
    unpack = std::min(unpack, LibarchiveExtract(zip, root / "libarchive-out"));
    fs::remove_all(root / "libarchive-out");
  }
  // The total of all item payloads: with the defaults, 1 GiB + 7 plus the zip's length.
  const std::uint64_t payload = singleLength + zipLength + std::uint64_t(o.items) * itemLength;
  // Measured once after the rounds, since it touches no disk.
  const double decrypt = DecryptInMemory(payload);
  const double copy = copySingle + copyArchive + copyItems;
  // The cost the job cannot avoid: copying every item file once, plus unpacking the archive with
  // libarchive alone.
  const double unavoidable = copy + unpack;

  std::printf("engine (ExtractBackupFiles): %8.3f s  %8.1f MiB/s  %s\n", engine,
              MiB(payload) / engine, ok ? "output checked" : "OUTPUT WRONG");
  std::printf("copy of the item files:      %8.3f s  %8.1f MiB/s\n", copy, MiB(payload) / copy);
  std::printf("OpenSSL decryption, memory:  %8.3f s  %8.1f MiB/s\n", decrypt,
              MiB(payload) / decrypt);
  std::printf("libarchive alone, unpacking: %8.3f s  %8.1f MiB/s\n", unpack,
              MiB(zipLength) / unpack);
  std::printf("  engine, single item:     %8.3f s  (its copy: %.3f s, ratio %.2f)\n", single,
              copySingle, single / copySingle);
  std::printf("  engine, archive item:    %8.3f s  (copy + libarchive: %.3f s, ratio %.2f)\n",
              archiveItem, copyArchive + unpack, archiveItem / (copyArchive + unpack));
  if (o.items > 0)
    std::printf("  engine, %d items:       %8.3f s  (their copy: %.3f s, ratio %.2f)\n", o.items,
                items, copyItems, items / copyItems);
  // The headline ratio: the engine's best time against copy plus libarchive, with the goal printed
  // beside it.
  std::printf("engine / (copy + libarchive):    %.2f  (goal <= 1.30)\n", engine / unavoidable);
  std::printf("engine / copy:                   %.2f\n", engine / copy);
  std::printf("engine / OpenSSL decryption:     %.2f\n", engine / decrypt);
  std::printf(
      "peak resident memory: %.1f MiB before the engine ran, %.1f MiB after it"
      " (goal < 32)\n",
      double(rssBeforeEngine) / 1024, double(rssAfterEngine) / 1024);
  // 1 means the output was wrong in some round; main uses 2 for anything thrown.
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  platform::UseUtf8Locale();
  try {
    // Bad options, failed file operations and libarchive errors all throw and come out as status
    // 2, apart from the 1 that means wrong output.
    return Run(Parse(argc, argv));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "engine_bench: %s\n", e.what());
    return 2;
  }
}
