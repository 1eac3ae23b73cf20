#pragma once
// The grown-ups' words (the gate's question, the corner's labels) in the parent's language:
// chosen from the "Language" preference, else from the device's preferred languages, else
// English. The child's side of the game has no words at all.
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace tb {

class World;

inline constexpr const char* kLanguageKey = "Language";  // 0 follows the device, else a Language + 1

enum class Language { English, Spanish, French, German, Portuguese, Japanese, kCount };

struct GrownUpWords {
    const char* ownName;     // the language's name in itself, as the corner shows it
    const char* gatePrompt;  // the line above the number words
    std::array<const char*, 10> numbers;
    const char* numberSeparator;
    const char* cornerTitle;
    // Music, sounds, easy placing, helping hand, play timer, one switch, language.
    std::array<const char*, 7> switches;
    const char *on, *off, *soft, *full, *minutes, *followsDevice;
    const char* privacy;
    const char* ads;
};

const GrownUpWords& wordsFor(Language language);
// The first of the device's languages ("pt-BR", "fr_CA", "ja") that the game speaks.
Language languageFromLocales(const std::vector<std::string>& locales);
// The "Language" preference if it names one, else the device's choice.
Language currentLanguage(World& world);
const GrownUpWords& grownUpWords(World& world);

}  // namespace tb
