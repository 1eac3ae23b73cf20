#pragma once
// The game's content folder with an edited settings.json: the rest is linked, not copied.
// The folder goes when the object does.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace tb::test {

struct EditedContent {
    explicit EditedContent(const std::string& name, const std::function<void(nlohmann::json&)>& edit) {
        namespace fs = std::filesystem;
        // The process id keeps two builds' test runs (desktop and sanitizer) out of each other's way.
        dir = (fs::temp_directory_path() / (name + "-" + std::to_string(getpid()))).string();
        fs::remove_all(dir);
        fs::create_directories(dir);
        for (const char* sub : {"scenes", "prefabs", "art", "sounds", "collections"})
            fs::create_directory_symlink(fs::path(TB_CONTENT_DIR) / sub, fs::path(dir) / sub);
        std::ifstream in(std::string(TB_CONTENT_DIR) + "/settings.json");
        nlohmann::json settings = nlohmann::json::parse(in);
        edit(settings);
        std::ofstream(fs::path(dir) / "settings.json") << settings.dump();
    }
    ~EditedContent() { std::filesystem::remove_all(dir); }
    EditedContent(const EditedContent&) = delete;
    EditedContent& operator=(const EditedContent&) = delete;
    std::string dir;
};

}  // namespace tb::test
