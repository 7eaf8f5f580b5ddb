// Feeds ZIP packages to the package unpacker as an installation does, into a fresh folder each
// time: <run>/inside/target, the archive lying beside <run>. Refusing a package (a damaged one, a
// name Windows cannot hold, a failing write, too little space) is the unpacker's answer, not a
// fault. It aborts when anything lands outside the target folder, when a link inside leads out
// of it, when a refused package leaves anything behind, or when another exception escapes.

#include "data/package_unpacker.h"
#include "domain/exception/file_system_exception.h"
#include "domain/exception/insufficient_space_exception.h"
#include "domain/exception/package_exception.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>

namespace {
namespace fs = std::filesystem;

[[noreturn]] void broken(const std::string& what) {
    std::fprintf(stderr, "Broken promise of the unpacker: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

fs::path pathOf(const QString& path) {
    return fs::path(QFile::encodeName(path).toStdString());
}

// The names in `folder`, links and all, never followed.
std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.insert(it->path().filename().string());
    if (error)
        broken("cannot list " + folder.string() + ": " + error.message());
    return names;
}

bool isWithin(const fs::path& path, const fs::path& folder) {
    const fs::path relative = path.lexically_normal().lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
}

// Everything under the unpacked folder is a file, a folder or a link, no file is a second name
// of another, and every link, resolved from the real folder it lies in, stays inside.
void checkUnpacked(const fs::path& target) {
    std::error_code error;
    const fs::path root = fs::canonical(target, error);
    if (error)
        broken("the unpacked folder cannot be resolved: " + error.message());
    if (fs::symlink_status(target).type() != fs::file_type::directory)
        broken("the unpacked folder is not a real folder");
    for (fs::recursive_directory_iterator it(target, error), end; !error && it != end;
         it.increment(error)) {
        const fs::path& path = it->path();
        const fs::file_status status = fs::symlink_status(path);
        switch (status.type()) {
        case fs::file_type::directory:
            break;
        case fs::file_type::regular:
            if (fs::hard_link_count(path) != 1)
                broken("a file of the package has another name: " + path.string());
            break;
        case fs::file_type::symlink: {
            const fs::path folder = fs::canonical(path.parent_path());
            const fs::path lexical = folder / fs::read_symlink(path);
            if (!isWithin(lexical, root) && lexical.lexically_normal() != root)
                broken("a link leads out of the folder: " + path.string() + " -> " +
                       fs::read_symlink(path).string());
            std::error_code resolveError;
            const fs::path resolved = fs::weakly_canonical(path, resolveError);
            if (!resolveError && resolved != root && !isWithin(resolved, root))
                broken("a link resolves outside the folder: " + path.string() + " -> " +
                       resolved.string());
            break;
        }
        default:
            broken("a special file was made: " + path.string());
        }
    }
    if (error)
        broken("cannot walk the unpacked folder: " + error.message());
}

struct Scratch {
    QTemporaryDir base;
    QString archive;
};

Scratch& scratch() {
    static Scratch instance;
    if (!instance.base.isValid())
        broken("the scratch folder could not be made");
    instance.archive = instance.base.filePath(QStringLiteral("package.zip"));
    return instance;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The locale of the environment, as the launcher's application object takes it: libarchive
    // converts names through it.
    std::setlocale(LC_ALL, "");
    scratch();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Scratch& files = scratch();
    {
        QFile archive(files.archive);
        if (!archive.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            archive.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
            broken("the archive could not be written");
    }
    const QString run = files.base.filePath(QStringLiteral("run"));
    const QString inside = run + u"/inside";
    const QString target = inside + u"/target";
    if (!QDir().mkpath(inside))
        broken("the unpacking folder could not be made");

    // TOVALIN_FUZZ_VERBOSE=1 tells what became of each input, for replaying one.
    static const bool verbose = qEnvironmentVariableIntValue("TOVALIN_FUZZ_VERBOSE") != 0;
    bool unpacked = false;
    try {
        const UnpackResult result = PackageUnpacker::unpackNow(files.archive, target);
        unpacked = true;
        if (verbose)
            std::fprintf(stderr, "unpacked: %lld written, %lld skipped (%s)\n",
                         static_cast<long long>(result.files),
                         static_cast<long long>(result.skipped),
                         result.skippedEntries.join(QStringLiteral(", ")).toUtf8().constData());
    } catch (const PackageException& error) {
        if (verbose)
            std::fprintf(stderr, "refused: %s\n", error.what());
    } catch (const FileSystemException& error) {
        if (verbose)
            std::fprintf(stderr, "failed: %s\n", error.what());
    } catch (const InsufficientSpaceException& error) {
        if (verbose)
            std::fprintf(stderr, "too large: %s\n", error.what());
    } catch (const std::exception& error) {
        broken(std::string("an unexpected exception escaped: ") + error.what());
    }

    const fs::path base = pathOf(files.base.path());
    if (namesIn(base) != std::set<std::string>{"package.zip", "run"})
        broken("something was written beside the installation's folder");
    if (namesIn(pathOf(run)) != std::set<std::string>{"inside"})
        broken("something was written beside the installation's folder");
    const std::set<std::string> installed = namesIn(pathOf(inside));
    if (unpacked) {
        if (installed != std::set<std::string>{"target"})
            broken("an unpacking left more than its folder");
        checkUnpacked(pathOf(target));
    } else if (!installed.empty()) {
        broken("a refused package left something behind");
    }

    std::error_code error;
    fs::remove_all(pathOf(run), error);
    if (error)
        broken("the unpacked folder could not be removed: " + error.message());
    return 0;
}
