// The logo and the badge, the About and new-version dialogs, and the update check as the
// editor runs it, against servers on this machine.

#include "EditorHarness.h"

#include "editor/DialogTexts.h"
#include "support/LoopbackServer.h"
#include "support/UpdateChecks.h"
#include "update/MakerSite.h"

#include <chrono>
#include <thread>

using namespace quilven;
using test::LoopbackServer;

namespace
{
/** Points the maker's address at a local server for one test and catches the browser. */
struct LocalMaker
{
    explicit LocalMaker (const juce::String& address)
    {
        // The browser call is replaced by one that only records the URL; the destructor clears
        // both overrides.
        maker::overrideForTests (address, [this] (const juce::URL& url) { opened.add (url.toString (true)); });
    }

    ~LocalMaker() { maker::overrideForTests ({}, {}); }

    juce::StringArray opened;
};

LoopbackServer answering (int status)
{
    // Every request gets the same status, whatever it asks.
    return LoopbackServer ([status] (const LoopbackServer::Request&) { return LoopbackServer::reply (status); });
}

juce::StringArray buttonTexts (const juce::AlertWindow& alert)
{
    // Texts come in the alert's child order, which the tests compare against the expected button
    // order.
    juce::StringArray texts;

    for (auto* child : alert.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            texts.add (button->getButtonText());

    return texts;
}

void press (juce::AlertWindow& alert, const juce::String& buttonText)
{
    for (auto* child : alert.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == buttonText)
            button->triggerClick();

    // A click goes to every button whose text matches; dispatching then lets the dialog's result
    // handler run before the caller looks at the editor.
    test::dispatchPendingMessages();
}

bool isOpen (const std::unique_ptr<juce::AlertWindow>& alert)
{
    // Hidden but still modal, or shown but no longer modal, both count as closed.
    return alert != nullptr && alert->isVisible() && alert->isCurrentlyModal();
}

/** An editor whose update check has found a newer version, with the badge showing. */
struct EditorWithUpdate : test::OpenEditor<>
{
    EditorWithUpdate()
    {
        *editor->updateAvailable = true;
        // The tick shows the badge, so every test starting from this editor begins with it
        // visible.
        tick();
    }
};

// Inside the badge's bounds (670, 6, 24, 24) and also inside the logo button beneath it.
const juce::Point<float> badge { 675.0f, 20.0f };
} // namespace

TEST (UpdateBadge, AppearsOnlyWhenTheServerAnswers202)
{
    struct Case { const char* name; int status; bool badge; };

    // Only a 202 answer shows the badge; 200 and 404 are answers too and must not.
    for (const auto c : { Case { "202", 202, true }, Case { "200", 200, false }, Case { "404", 404, false } })
    {
        auto server = answering (c.status);
        LocalMaker maker (server.address());
        test::OpenEditor<> open;
        // The check finishes before the tick; otherwise the tick could run before the answer
        // arrives, and the badge would stay hidden for the wrong reason.
        test::waitForUpdateChecks();
        open.tick();

        EXPECT_EQ (open.editor->notificationButton.isVisible(), c.badge) << c.name;
        ASSERT_EQ (server.requestCount(), 1) << c.name;

        // The request is a form POST carrying the version as v.
        const auto request = server.lastRequest();
        EXPECT_EQ (request->method, "POST");
        EXPECT_EQ (request->path, "/quilven_update.php");
        EXPECT_EQ (request->body, "v=1.0.0");
        EXPECT_TRUE (request->headers["content-type"].startsWith ("application/x-www-form-urlencoded"));
    }

    // With nothing listening, the check fails to connect and the badge stays hidden.
    LocalMaker refused (LoopbackServer::refusingAddress());
    test::OpenEditor<> open;
    test::waitForUpdateChecks();
    open.tick();
    EXPECT_FALSE (open.editor->notificationButton.isVisible()) << "connection refused";
}

TEST (UpdateBadge, AHangingServerNeitherBlocksNorOutlivesTheEditorsSafety)
{
    LoopbackServer silent ([] (const LoopbackServer::Request&) { return std::optional<juce::String>(); });
    LocalMaker maker (silent.address());

    auto open = std::make_unique<test::OpenEditor<>>();
    // The weak pointer watches the flag the editor shares with its check, without keeping it
    // alive.
    std::weak_ptr<std::atomic<bool>> flag = open->editor->updateAvailable;

    // The editor keeps working while the request waits.
    open->tick();
    EXPECT_FALSE (open->editor->notificationButton.isVisible());

    const auto before = std::chrono::steady_clock::now();
    open.reset();
    // Destroying the editor must not wait on the pending request: 200 ms is well under the check's
    // own 3 s time-out.
    EXPECT_LT (std::chrono::steady_clock::now() - before, std::chrono::milliseconds (200));

    EXPECT_FALSE (flag.expired()) << "the check still holds its share of the answer";
    test::waitForUpdateChecks();
    // Once the editor is gone the check is the flag's last owner, so the flag expires only after
    // the time-out ends the request.
    EXPECT_TRUE (flag.expired()) << "and lets go of it once the server has timed out";
}

TEST (AboutDialog, TheLogoOpensItInTheSystemsLanguage)
{
    struct Case { const char* locale; const char* title; };

    for (const auto c : { Case { "en_US.UTF-8", "About Quilven" }, Case { "ja_JP.UTF-8", u8"Quilvenについて" } })
    {
        test::ScopedLocale locale (c.locale);
        // A local address keeps the maker's site off the network; nothing here expects an answer
        // from it.
        LocalMaker maker ("http://127.0.0.1:9");
        test::OpenEditor<> open;
        test::Mouse mouse (*open.editor);

        mouse.click (test::centreOf (open.editor->aboutButton));
        ASSERT_TRUE (isOpen (open.editor->aboutAlert)) << c.locale;
        EXPECT_EQ (open.editor->aboutAlert->getName(), juce::String::fromUTF8 (c.title));
        // The padding spaces are part of the button text, which press must match exactly.
        EXPECT_EQ (buttonTexts (*open.editor->aboutAlert), juce::StringArray { "  OK  " });
        EXPECT_EQ (open.editor->updateAlert, nullptr);

        // OK closes it; the editor keeps the hidden window until the next click replaces it.
        auto* first = open.editor->aboutAlert.get();
        press (*first, "  OK  ");
        EXPECT_FALSE (first->isVisible());
        EXPECT_FALSE (first->isCurrentlyModal());

        mouse.click (test::centreOf (open.editor->aboutButton));
        ASSERT_TRUE (isOpen (open.editor->aboutAlert));

        // Escape dismisses it too.
        open.editor->aboutAlert->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
        test::dispatchPendingMessages();
        EXPECT_FALSE (isOpen (open.editor->aboutAlert));

        // Clears the default sans-serif typeface name so a name set during this case does not
        // carry into the next.
        juce::Desktop::getInstance().getDefaultLookAndFeel().setDefaultSansSerifTypefaceName ({});
    }
}

TEST (UpdateDialog, OffersTheWebSiteFirstAndTheAboutDialogWhenDeclined)
{
    LocalMaker maker ("http://127.0.0.1:9");
    test::ScopedLocale locale ("en_US.UTF-8");

    struct Case { const char* name; bool openSite; };

    // The two buttons and Escape: only the first opens the site, and the other two lead to the
    // About dialog.
    for (const auto c : { Case { "Yes, open the webpage", true }, Case { "No, check later", false },
                          Case { "Escape", false } })
    {
        maker.opened.clear();
        EditorWithUpdate open;
        ASSERT_TRUE (open.editor->notificationButton.isVisible());

        test::Mouse mouse (*open.editor);
        mouse.click (badge);
        ASSERT_TRUE (isOpen (open.editor->updateAlert)) << c.name;
        EXPECT_EQ (open.editor->updateAlert->getName(), "New Quilven is released");
        EXPECT_EQ (buttonTexts (*open.editor->updateAlert), (juce::StringArray { "Yes, open the webpage", "No, check later" }));

        if (juce::String (c.name) == "Escape")
        {
            open.editor->updateAlert->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
            test::dispatchPendingMessages();
        }
        else
        {
            press (*open.editor->updateAlert, c.name);
        }

        EXPECT_FALSE (isOpen (open.editor->updateAlert)) << c.name;
        // The site opened is the maker's address with a trailing slash.
        EXPECT_EQ (maker.opened, c.openSite ? juce::StringArray { "http://127.0.0.1:9/" } : juce::StringArray()) << c.name;
        EXPECT_EQ (isOpen (open.editor->aboutAlert), ! c.openSite) << c.name;

        // The badge stays, and the logo now leads to the new-version dialog as well.
        open.tick();
        EXPECT_TRUE (open.editor->notificationButton.isVisible());

        // Closes the About dialog first, so the next click reaches the logo.
        if (open.editor->aboutAlert != nullptr)
            press (*open.editor->aboutAlert, "  OK  ");

        // x = 500 lies in the logo but outside the badge; with an update known, the logo opens the
        // new-version dialog too.
        mouse.click (test::centreOf (open.editor->aboutButton).withX (500.0f));
        EXPECT_TRUE (isOpen (open.editor->updateAlert)) << c.name;
    }
}

TEST (UpdateDialog, SpeaksJapaneseOnAJapaneseSystem)
{
    LocalMaker maker ("http://127.0.0.1:9");
    test::ScopedLocale locale ("ja_JP.UTF-8");
    EditorWithUpdate open;

    test::Mouse (*open.editor).click (badge);
    ASSERT_TRUE (isOpen (open.editor->updateAlert));
    EXPECT_EQ (open.editor->updateAlert->getName(), juce::String::fromUTF8 (u8"新しいバージョンのQuilvenがリリースされています"));
    EXPECT_EQ (buttonTexts (*open.editor->updateAlert),
               (juce::StringArray { juce::String::fromUTF8 (u8"はい"), juce::String::fromUTF8 (u8"いいえ") }));

    // Declining in Japanese opens the About dialog in Japanese as well.
    press (*open.editor->updateAlert, juce::String::fromUTF8 (u8"いいえ"));
    ASSERT_TRUE (isOpen (open.editor->aboutAlert));
    EXPECT_EQ (open.editor->aboutAlert->getName(), juce::String::fromUTF8 (u8"Quilvenについて"));
    juce::Desktop::getInstance().getDefaultLookAndFeel().setDefaultSansSerifTypefaceName ({});
}

TEST (Dialogs, ClosingTheEditorWithADialogOpenLeavesAHandlerThatDoesNothing)
{
    LocalMaker maker ("http://127.0.0.1:9");

    for (const bool withUpdate : { false, true })
    {
        auto open = std::make_unique<EditorWithUpdate>();
        *open->editor->updateAvailable = withUpdate;
        test::Mouse (*open->editor).click ({ 500.0f, 40.0f });

        auto& alert = withUpdate ? open->editor->updateAlert : open->editor->aboutAlert;
        ASSERT_TRUE (isOpen (alert));
        juce::Component::SafePointer<juce::AlertWindow> window (alert.get());

        open.reset();
        // The safe pointer turns null once the window is deleted with the editor.
        EXPECT_EQ (window.getComponent(), nullptr) << "the window goes with the editor";

        // The framework now completes the dialog with result 0; nothing may follow.
        test::dispatchPendingMessages();
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
        // No modal component is left and no URL is opened, so the completion with result 0 acted
        // on nothing.
        EXPECT_TRUE (maker.opened.isEmpty());
    }
}

TEST (DialogTexts, AboutMessageCarriesVersionAndCreditsInBothLanguages)
{
    const auto english = aboutText (false);
    const auto japanese = aboutText (true);
    auto lines = [] (const juce::String& s) { return juce::StringArray::fromLines (s); };

    EXPECT_EQ (english.title, "About Quilven");
    EXPECT_EQ (japanese.title, juce::String::fromUTF8 (u8"Quilvenについて"));

    const auto en = lines (english.message), ja = lines (japanese.message);
    // Eight lines: version, blank, four credit lines, blank, and a closing line shared by both
    // languages.
    ASSERT_EQ (en.size(), 8);
    ASSERT_EQ (ja.size(), 8);
    EXPECT_EQ (en[0], "Version:1.0.0");
    EXPECT_EQ (ja[0], en[0]);
    EXPECT_EQ (en[1], "");
    EXPECT_EQ (en[6], "");
    EXPECT_EQ (ja[7], en[7]) << "one closing line for both languages";
    EXPECT_FALSE (english.message.endsWith ("\n"));

    const char* englishLabels[] = { "Sound design : ", "UI Design : ", "Development : ", "Distribute : " };
    const char* japaneseLabels[] = { u8"サウンドデザイン : ", u8"UIデザイン : ", u8"開発 : ", u8"販売 : " };

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_TRUE (en[2 + i].startsWith (englishLabels[i])) << en[2 + i];
        EXPECT_TRUE (ja[2 + i].startsWith (juce::String::fromUTF8 (japaneseLabels[i]))) << ja[2 + i];
        // Only the labels are translated; the names after " : " are the same in both languages.
        EXPECT_EQ (en[2 + i].fromFirstOccurrenceOf (" : ", false, false), ja[2 + i].fromFirstOccurrenceOf (" : ", false, false));
    }

    // Both messages end with a space.
    EXPECT_EQ (updateText (false).message, "Do you want to get the new version ? ");
    EXPECT_EQ (updateText (true).message, juce::String::fromUTF8 (u8"Webサイトから新しいバージョンを入手しますか？ "));
}
