// The publisher's side of self-update: makes the signing key and signs the
// files the update server carries for one release. The program checks every
// one of them against the public key built into it (CORVANTA_UPDATE_PUBLIC_KEY).
//
//   corvanta-update-sign keygen KEY_FILE
//   corvanta-update-sign public-key KEY_FILE
//   corvanta-update-sign publish KEY_FILE VERSION PACKAGE [FOLDER]
#include <sodium.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The name the program asks for; the package and its manifest keep the
// package's own file name.
const char* const versionsFileName = "versions-KV718.txt";
// The program refuses larger packages.
constexpr std::uintmax_t maxPackageBytes = std::uintmax_t(512) * 1024 * 1024;

// The rule the program applies to what it reads: digits and dots, an
// optional rc part, at most 32 characters, and each component's digits
// (rc taken out, as the program compares them) within an int.
bool isVersionText(const std::string& text)
{
    static const std::regex pattern("[0-9]+(\\.[0-9]+)*(\\.?rc[0-9]+)?");
    // The length is tested first, so the regular expression runs on 32 characters at most.
    if (text.size() > 32 || !std::regex_match(text, pattern))
        return false;
    // Nine digits always fit a 32-bit int, whose largest value has ten. Only a dot restarts the
    // count, because the digits around rc join up once it is taken out: "12rc34" counts four
    // digits, as 1234, while "12.rc34" counts two and two.
    std::size_t digits = 0;
    for (const char c : text) {
        if (c == '.')
            digits = 0;
        else if (c >= '0' && c <= '9' && ++digits > 9)
            return false;
    }
    return true;
}

// Returns 2, so that a script can tell a wrong call from a failed run, for which fail() returns 1.
int usage()
{
    std::fprintf(stderr,
        "usage: corvanta-update-sign keygen KEY_FILE\n"
        "       corvanta-update-sign public-key KEY_FILE\n"
        "       corvanta-update-sign publish KEY_FILE VERSION PACKAGE [FOLDER]\n");
    return 2;
}

int fail(const std::string& message)
{
    std::fprintf(stderr, "corvanta-update-sign: %s\n", message.c_str());
    return 1;
}

std::string hex(const unsigned char* bytes, std::size_t size)
{
    // sodium_bin2hex() also writes a terminating zero, so the buffer needs one character more,
    // which is removed again: 32 bytes take 65 characters and leave 64.
    std::string text(size * 2 + 1, '\0');
    sodium_bin2hex(text.data(), text.size(), bytes, size);
    text.pop_back();
    return text;
}

// The file is the raw secret key as keygen() wrote it, so the exact length is the one test of its
// form. On success the caller holds the key and has to clear it after use.
bool readSecretKey(
    const std::string& path, unsigned char (&key)[crypto_sign_SECRETKEYBYTES], std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read the key file " + path + ": " + std::strerror(errno);
        return false;
    }
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() != crypto_sign_SECRETKEYBYTES) {
        error = path + " is not a key made by 'corvanta-update-sign keygen'";
        return false;
    }
    std::memcpy(key, bytes.data(), bytes.size());
    sodium_memzero(bytes.data(), bytes.size());
    return true;
}

bool writeFile(const fs::path& path, const std::string& data, std::string& error)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    // Closed before the test, because buffered data may reach the disk only now and a full disk
    // would show up here. A file that could not be opened fails the same test.
    out.close();
    if (!out) {
        error = "cannot write " + path.string();
        return false;
    }
    return true;
}

// Writes `name` and its detached signature `name`.sig.
bool writeSigned(
    const fs::path& path, const std::string& data, const unsigned char* secretKey, std::string& error)
{
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(
        signature, nullptr, reinterpret_cast<const unsigned char*>(data.data()), data.size(), secretKey);
    // The signature covers exactly the bytes written and is stored raw, not as hex. The first
    // failure stops the chain, so the error names the file that could not be written.
    return writeFile(path, data, error)
        && writeFile(path.string() + ".sig",
            std::string(reinterpret_cast<const char*>(signature), sizeof signature), error);
}

bool sha256OfFile(const fs::path& path, unsigned char (&digest)[crypto_hash_sha256_BYTES], std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read the package " + path.string();
        return false;
    }
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    std::vector<char> chunk(1 << 16);
    // The last read usually comes up short and fails the stream, yet its bytes still count, so
    // gcount() is hashed before the loop tests again: 100000 bytes go in as 65536 and then 34464.
    while (in) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(chunk.data()),
            static_cast<std::size_t>(in.gcount()));
    }
    // Reaching the end of the file also ends the loop; bad() singles out a real read error, which
    // must not yield a digest of half a package.
    if (in.bad()) {
        error = "reading the package " + path.string() + " failed";
        return false;
    }
    crypto_hash_sha256_final(&state, digest);
    return true;
}

int keygen(const std::string& path)
{
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(publicKey, secretKey);
    // Never over an existing key: a lost key strands every installed program.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0)
        return fail("cannot create the key file " + path + ": " + std::strerror(errno));
    // A short write is as much a failure as an error, since readSecretKey() accepts nothing but
    // the full length.
    const bool written = ::write(fd, secretKey, sizeof secretKey) == static_cast<ssize_t>(sizeof secretKey);
    sodium_memzero(secretKey, sizeof secretKey);
    // close() stands first so that it runs even when the write failed; it can also report a write
    // error of its own.
    if (::close(fd) != 0 || !written)
        return fail("cannot write the key file " + path);
    std::printf("%s\n", hex(publicKey, sizeof publicKey).c_str());
    return 0;
}

int printPublicKey(const std::string& path)
{
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    std::string error;
    if (!readSecretKey(path, secretKey, error))
        return fail(error);
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    // The public key follows from the secret one, so the key file alone is enough to print it
    // again.
    crypto_sign_ed25519_sk_to_pk(publicKey, secretKey);
    sodium_memzero(secretKey, sizeof secretKey);
    std::printf("%s\n", hex(publicKey, sizeof publicKey).c_str());
    return 0;
}

// Version, size, file name and digest are settled before the secret key is read, and the output is
// written last, so a refused release leaves no files behind.
int publish(const std::string& keyPath, const std::string& version, const fs::path& package, fs::path folder)
{
    if (!isVersionText(version))
        return fail(
            "'" + version + "' is no version the program accepts (digits and dots, an optional rc part)");
    std::error_code sizeError;
    const std::uintmax_t size = fs::file_size(package, sizeError);
    if (sizeError)
        return fail("cannot read the package " + package.string() + ": " + sizeError.message());
    if (size == 0 || size > maxPackageBytes)
        return fail("the package must hold between 1 byte and 512 MiB; the program refuses anything else");
    const std::string name = package.filename().string();
    // The name becomes a line of the manifest and part of a file name, so spaces, line breaks and
    // slashes are kept out. It has at most 64 characters and cannot begin with a dot or a hyphen.
    static const std::regex packageName("[A-Za-z0-9][A-Za-z0-9._+-]{0,63}");
    if (!std::regex_match(name, packageName))
        return fail("the package's file name must be letters, digits and . _ + - only");

    std::string error;
    unsigned char digest[crypto_hash_sha256_BYTES];
    if (!sha256OfFile(package, digest, error))
        return fail(error);
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    if (!readSecretKey(keyPath, secretKey, error))
        return fail(error);

    // Without a folder the output goes beside the package: "dist/app.deb" gives "dist", and a bare
    // "app.deb" gives the current folder.
    if (folder.empty())
        folder = package.parent_path().empty() ? fs::path(".") : package.parent_path();
    const std::string manifest = "package=" + name + "\nversion=" + version + "\nsize=" + std::to_string(size)
        + "\nsha256=" + hex(digest, sizeof digest) + "\n";
    // The versions file comes last, so it names the new release only once the manifest and its
    // signature are written; if those fail, it is not touched.
    const bool ok = writeSigned(folder / (name + ".manifest"), manifest, secretKey, error)
        && writeSigned(folder / versionsFileName, version + "\n", secretKey, error);
    // Cleared before the result is looked at, so that success and failure both pass through here.
    sodium_memzero(secretKey, sizeof secretKey);
    if (!ok)
        return fail(error);
    std::printf("signed %s %s; put these beside it on the update server:\n  %s\n  %s.sig\n  %s\n  %s.sig\n",
        name.c_str(), version.c_str(), (name + ".manifest").c_str(), (name + ".manifest").c_str(),
        versionsFileName, versionsFileName);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Has to come before any other libsodium call. It returns 1 when the library is already
    // initialised, so only a negative value is a failure.
    if (sodium_init() < 0)
        return fail("the cryptography library failed to start");
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "keygen")
        return keygen(args[1]);
    if (args.size() == 2 && args[0] == "public-key")
        return printPublicKey(args[1]);
    // An empty path stands for a folder that was not given. The counts are exact, so a missing or
    // extra word ends in the usage text.
    if ((args.size() == 4 || args.size() == 5) && args[0] == "publish")
        return publish(args[1], args[2], args[3], args.size() == 5 ? fs::path(args[4]) : fs::path());
    return usage();
}
