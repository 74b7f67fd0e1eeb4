/*
 * Builds the About and new-version dialog texts, in English or Japanese, from the plug-in's name
 * and version and a fixed credit table.
 */
#include "editor/DialogTexts.h"

namespace quilven
{
namespace
{
const juce::String name (JucePlugin_Name);

// Each credit line is a label in the chosen language followed by a name shared by both languages.
struct Credit
{
    const char* englishLabel;
    const char* japaneseLabel;
    const char* who;
};

const Credit credits[] = {
    { "Sound design : ", u8"サウンドデザイン : ", "Mara Harvell" },
    { "UI Design : ", u8"UIデザイン : ", "Jonas Ekberg" },
    { "Development : ", u8"開発 : ", "Harvell Audio Engineering" },
    { "Distribute : ", u8"販売 : ", "Harvell Inc." },
};

const char* const closingLine = "(c) 2026 Harvell Inc. All rights reserved.";
} // namespace

AboutText aboutText (bool japanese)
{
    // The message is the version, a blank line, one line per credit in table order, a blank line
    // and the closing line.
    juce::String message = "Version:" + juce::String (JucePlugin_VersionString) + "\n\n";

    for (const auto& credit : credits)
        message << juce::String::fromUTF8 (japanese ? credit.japaneseLabel : credit.englishLabel) << credit.who << "\n";

    message << "\n" << closingLine;

    // The Japanese title puts the name first; the English one puts it after "About".
    return { japanese ? name + juce::String::fromUTF8 (u8"について") : "About " + name, message };
}

UpdateText updateText (bool japanese)
{
    if (japanese)
        return { juce::String::fromUTF8 (u8"新しいバージョンの") + name + juce::String::fromUTF8 (u8"がリリースされています"),
                 juce::String::fromUTF8 (u8"Webサイトから新しいバージョンを入手しますか？ "),
                 juce::String::fromUTF8 (u8"はい"),
                 juce::String::fromUTF8 (u8"いいえ") };

    return { "New " + name + " is released", "Do you want to get the new version ? ",
             "Yes, open the webpage", "No, check later" };
}
} // namespace quilven
