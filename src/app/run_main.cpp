/*
 * Runs a scenario from a script file, standard input or no script at all, or renders one named
 * sound to a WAV file and stops. For a scenario, the arguments are parsed first, then the content
 * is located and the script is read whole, and only then does runScenario take over and supply the
 * exit code. Trouble found before that point is reported on stderr and ends with 2.
 */
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "app/runner/runner.h"
#include "audio/sound.h"
#include "base/log.h"
#include "content/content_files.h"

namespace {

// 16-bit mono PCM, so levels can be checked with any audio tool.
bool writeWav(const std::string& path, const tb::SoundClip& clip) {
    std::ofstream out(path, std::ios::binary);
    if (!out) return false;
    // Writes the lowest byte first, the order WAV requires, whatever the byte order of the
    // machine.
    auto put = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    const uint32_t dataBytes = static_cast<uint32_t>(clip.samples.size() * 2);
    out.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: the header is 44 bytes, so 36 plus the
    // samples remain.
    put(36 + dataBytes, 4);
    out.write("WAVEfmt ", 8);
    // In order: format chunk length, PCM, one channel, sample rate, bytes per second, bytes per
    // sample frame, bits per sample. The bytes per second and per frame follow from mono 16-bit,
    // so they must change along with the sample format.
    put(16, 4), put(1, 2), put(1, 2), put(tb::kSampleRate, 4), put(tb::kSampleRate * 2, 4), put(2, 2), put(16, 2);
    out.write("data", 4);
    put(dataBytes, 4);
    for (float s : clip.samples) {
        // Clamped first, since converting a float beyond the int16_t range is undefined. A sample
        // of -1 becomes -32767, stored as the bytes 01 80.
        const float c = s > 1 ? 1 : s < -1 ? -1 : s;
        put(static_cast<uint32_t>(static_cast<int16_t>(c * 32767.0f)) & 0xffff, 2);
    }
    return static_cast<bool>(out);
}

// tinybuilder-run --render-sound NAME FILE.wav [--content DIR]
int renderSound(int argc, char** argv) {
    std::string content = "content";
    // Options come in pairs after NAME and FILE.wav. A last word without a partner is ignored, and
    // so is a pair with another name.
    for (int i = 4; i + 1 < argc; i += 2)
        if (std::string(argv[i]) == "--content") content = argv[i + 1];
    if (argc < 4) {
        std::cerr << "usage: tinybuilder-run --render-sound NAME FILE.wav [--content DIR]\n";
        return 2;
    }
    tb::Log log;
    log.addSink([](tb::LogLevel, std::string_view text) { std::cerr << "tinybuilder-run: " << text << "\n"; });
    const tb::FolderContent files(content);
    tb::SoundBank bank(files, log);
    const tb::SoundClip* clip = bank.get(argv[2]);
    if (!clip) return 2;
    if (!writeWav(argv[3], *clip)) {
        std::cerr << "tinybuilder-run: cannot write " << argv[3] << "\n";
        return 2;
    }
    return 0;
}

// Where the content is when --content and --pack are not given: a content folder here, else
// beside the program or one folder up (a build folder inside the checkout).
std::string findContent(const std::string& given) {
    namespace fs = std::filesystem;
    auto isContent = [](const fs::path& p) {
        // The error_code form makes a missing or unreadable folder count as "no" where the other
        // form could throw.
        std::error_code ec;
        return fs::is_directory(p / "scenes", ec);
    };
    // A folder other than the default name is returned unchecked, so a mistyped --content is
    // reported by main and not silently replaced by another folder.
    if (given != "content" || isContent(given)) return given;
    std::error_code ec;
    // Resolves the link to the real program file. Where /proc is absent, ec is set and the given
    // name is returned.
    const fs::path self = fs::canonical("/proc/self/exe", ec);
    // For /src/build/tool this tries /src/build/content, then /src/content.
    if (!ec)
        for (const fs::path& p : {self.parent_path() / "content", self.parent_path().parent_path() / "content"})
            if (isContent(p)) return p.string();
    return given;
}

}  // namespace

int main(int argc, char** argv) {
    // Recognised only as the first word, before the ordinary options are parsed, because it has
    // its own argument layout.
    if (argc > 1 && std::string(argv[1]) == "--render-sound") return renderSound(argc, argv);
    tb::RunOptions options;
    std::string scriptPath, usage, error;
    switch (tb::parseRunArgs(argc, argv, options, scriptPath, usage, error)) {
        case tb::Options::Outcome::Help:
            std::cout << usage;
            return 0;
        case tb::Options::Outcome::Error:
            std::cerr << "tinybuilder-run: " << error << " (tinybuilder-run --help lists the options)\n";
            return 2;
        case tb::Options::Outcome::Run:
            break;
    }
    // A pack file makes the content folder unnecessary, so neither the search nor the check is
    // made.
    if (options.packFile.empty()) {
        options.contentDir = findContent(options.contentDir);
        if (!std::filesystem::is_directory(std::filesystem::path(options.contentDir) / "scenes")) {
            std::cerr << "tinybuilder-run: no content at " << options.contentDir
                      << " (nor beside the program): give --content DIR or --pack FILE\n";
            return 2;
        }
    }
    std::string script;
    // A script path given along with autoplay or monkey events is still read below.
    if ((options.autoplay || options.monkeyEvents > 0) && scriptPath.empty()) {
        // no script: the player plays
    } else if (scriptPath == "-") {
        std::ostringstream ss;
        ss << std::cin.rdbuf();
        script = ss.str();
    } else {
        std::ifstream in(scriptPath);
        if (!in) {
            std::cerr << "tinybuilder-run: cannot read " << scriptPath << "\n";
            return 2;
        }
        std::ostringstream ss;
        ss << in.rdbuf();
        script = ss.str();
    }
    options.scriptName = scriptPath;
    std::ios::sync_with_stdio(false);
    return tb::runScenario(options, script, std::cout, std::cerr);
}
