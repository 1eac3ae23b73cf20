/*
 * Holds the grown-ups' wording for each supported language and picks which one applies. A caller
 * usually enters through grownUpWords, which asks currentLanguage for the language and wordsFor
 * for its row. The stored preference comes first, then the device's locales, then English. The
 * word table, the tag list and the Language enum are tied together only by position, so a new
 * language needs the same place in all three.
 */
#include "shell/languages.h"

#include <cctype>

#include "core/world.h"

namespace tb {

namespace {

// The number words are what a grown-up reads and a small child cannot: words, never digits.
constexpr GrownUpWords kWords[] = {
    {"English",
     "For grown-ups, tap:",
     {"zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"},
     ", ",
     "For grown-ups",
     {"Music", "Sounds", "Easy placing", "Helping hand", "Play timer", "One switch", "Language"},
     "on",
     "off",
     "soft",
     "full",
     " min",
     "automatic",
     "Privacy notice",
     "Ads: for children, always\n(the game sets this)"},
    {"Español",
     "Para adultos, toca:",
     {"cero", "uno", "dos", "tres", "cuatro", "cinco", "seis", "siete", "ocho", "nueve"},
     ", ",
     "Para adultos",
     {"Música", "Sonidos", "Colocar fácil", "Mano que ayuda", "Tiempo de juego", "Un pulsador", "Idioma"},
     "sí",
     "no",
     "suave",
     "alto",
     " min",
     "automático",
     "Aviso de privacidad",
     "Anuncios: siempre para niños\n(lo fija el juego)"},
    {"Français",
     "Pour les adultes, touchez :",
     {"zéro", "un", "deux", "trois", "quatre", "cinq", "six", "sept", "huit", "neuf"},
     ", ",
     "Pour les adultes",
     {"Musique", "Sons", "Pose facile", "Main qui aide", "Minuteur", "Un seul contact", "Langue"},
     "oui",
     "non",
     "doux",
     "fort",
     " min",
     "automatique",
     "Confidentialité",
     "Publicités : toujours pour enfants\n(réglé par le jeu)"},
    {"Deutsch",
     "Für Erwachsene, tippen Sie:",
     {"null", "eins", "zwei", "drei", "vier", "fünf", "sechs", "sieben", "acht", "neun"},
     ", ",
     "Für Erwachsene",
     {"Musik", "Töne", "Leicht setzen", "Helfende Hand", "Spielzeit", "Ein Schalter", "Sprache"},
     "an",
     "aus",
     "leise",
     "laut",
     " Min.",
     "automatisch",
     "Datenschutz",
     "Werbung: immer kindgerecht\n(vom Spiel festgelegt)"},
    {"Português",
     "Para adultos, toque:",
     {"zero", "um", "dois", "três", "quatro", "cinco", "seis", "sete", "oito", "nove"},
     ", ",
     "Para adultos",
     {"Música", "Sons", "Encaixe fácil", "Mão que ajuda", "Tempo de jogo", "Um toque", "Idioma"},
     "sim",
     "não",
     "baixo",
     "alto",
     " min",
     "automático",
     "Aviso de privacidade",
     "Anúncios: sempre para crianças\n(o jogo define isto)"},
    {"日本語",
     "保護者の方へ。順にタップ：",
     {"〇", "一", "二", "三", "四", "五", "六", "七", "八", "九"},
     "、",
     "保護者の方へ",
     {"音楽", "効果音", "かんたん配置", "お手伝い", "プレイ時間", "ワンスイッチ", "言語"},
     "オン",
     "オフ",
     "小",
     "大",
     "分",
     "自動",
     "プライバシー",
     "広告：常に子ども向け\n（ゲームが設定）"},
};
// This checks the number of rows, not their order: two swapped rows would still compile and show
// the wrong language.
static_assert(std::size(kWords) == static_cast<size_t>(Language::kCount));

// In the order of Language, since the index of a match is cast straight to the enum.
constexpr const char* kTags[] = {"en", "es", "fr", "de", "pt", "ja"};

}  // namespace

// The reference points into a constant table, so it stays valid for the whole run. A value outside
// the table, kCount included, gets row 0, English.
const GrownUpWords& wordsFor(Language language) {
    const auto i = static_cast<size_t>(language);
    return kWords[i < std::size(kWords) ? i : 0];
}

Language languageFromLocales(const std::vector<std::string>& locales) {
    // The device's order decides, not the order of kTags: {"it", "fr-CA", "en"} skips Italian and
    // gives French.
    for (const std::string& locale : locales) {
        // The language subtag alone: "pt-BR", "pt_BR.UTF-8" and "PT" are all Portuguese.
        std::string tag;
        for (char c : locale) {
            // The cast to unsigned char is needed because isalpha is undefined for negative
            // values, which a non-ASCII byte can be where char is signed.
            if (!std::isalpha(static_cast<unsigned char>(c))) break;
            tag += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        // The whole subtag has to match, so "deu" is not taken for "de", and an empty locale
        // matches nothing.
        for (size_t i = 0; i < std::size(kTags); ++i)
            if (tag == kTags[i]) return static_cast<Language>(i);
    }
    return Language::English;
}

Language currentLanguage(World& world) {
    const int chosen = world.device().prefs().getInt(kLanguageKey, 0);
    // Stored values are one higher than the enum: 3 gives index 2, French. Zero, a negative number
    // or anything above kCount falls through to the device's languages.
    if (chosen >= 1 && chosen <= static_cast<int>(Language::kCount)) return static_cast<Language>(chosen - 1);
    return languageFromLocales(world.device().preferredLocales());
}

const GrownUpWords& grownUpWords(World& world) { return wordsFor(currentLanguage(world)); }

}  // namespace tb
