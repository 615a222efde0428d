/*
 * Presses the share buttons of a headless game and reads back the mails and texts its device
 * recorded, then checks how the desktop hands such messages on: helper arguments, mailto and sms
 * links, and which hosts and web links are accepted. The expected bodies are built once as
 * constants and compared exactly by both halves. One test uses a real SdlDevice instead, with a
 * shell script put first on PATH to receive the mail, so it has to deal with permissions and with
 * waiting for another process.
 */
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <thread>

#include "harness.h"
#include "platform/sdl/sdl_device.h"
#include "platform/share.h"
#include "platform/url.h"
#include "scenes/start.h"

namespace zq {
namespace {

using test::Game;
using Lines = std::vector<std::string>;

const std::string kPlayStore =
    "https://play.google.com/store/apps/details?id=com.orvandel.games.zornavelthaven";
// Defined ahead of the two bodies that join it in: constants of one file are initialised from top
// to bottom, so a body placed above its links would read strings not yet constructed.
const std::string kAppStore = AppIdentity{}.appStoreLink;
const std::string kMailBody =
    "You think you Zorna Velthaven?, iTunes- " + kAppStore + " Google Play- " + kPlayStore;
// Two blanks follow "iTunes-" here and one in the mail body. The comparisons are exact, so neither
// may be tidied to match the other.
const std::string kTextBody =
    "You think you know Zorna Velthaven?, iTunes-  " + kAppStore + " Google Play- " + kPlayStore;

TEST(Share, EmailComposesTheMessageAndAttachesTheScreenshotOnlyWhenThere) {
  for (const char* platform : {"iOS", "Linux"}) {
    SCOPED_TRACE(platform);
    Game game({.platform = platform});
    game.start();
    game.clearConsole();
    auto& device = game.session().device();
    // Taken as a starting count, so that the check below holds whatever start() itself has played.
    int clicks = game.session().audio().played["click.mp3"];
    game.down("emailButton");
    EXPECT_EQ(game.session().audio().played["click.mp3"], clicks + 1);
    EXPECT_TRUE(device.mail.empty());  // composed on release
    game.up("emailButton");
    EXPECT_EQ(game.consoleLines(), (Lines{"email"}));
    ASSERT_EQ(device.mail.size(), 1u);
    EXPECT_EQ(device.mail[0].to, "");
    EXPECT_EQ(device.mail[0].subject, "You think you know Zorna V?");
    EXPECT_EQ(device.mail[0].body, kMailBody);
    EXPECT_EQ(device.mail[0].attachment, "");

    // The documents directory of a headless run is its data directory.
    game.data().write("Screenshot.png", "\x89PNG");
    // Same game, second press: the screenshot is looked for each time a mail is composed, so a
    // file that turns up later is attached without a restart.
    game.tap("emailButton");
    ASSERT_EQ(device.mail.size(), 2u);
    EXPECT_EQ(device.mail[1].attachment, game.data().file("Screenshot.png"));
    EXPECT_EQ(device.mail[1].body, kMailBody);
    EXPECT_TRUE(device.sms.empty());
    EXPECT_TRUE(device.urls.empty());
    EXPECT_EQ(game.scene(), "start");
  }
}

TEST(Share, AScreenshotThatIsNotAFileOfItsOwnIsNotAttached) {
  test::TempDir elsewhere;
  elsewhere.write("secret", "not for mail");
  // Each case puts something other than a regular file at the very path where the screenshot is
  // expected. The lambdas hold `elsewhere` by reference, so it must be declared before them and
  // outlive the loop.
  const std::pair<const char*, std::function<void(const std::string&)>> cases[] = {
      {"a directory", [](const std::string& at) { std::filesystem::create_directory(at); }},
      {"a link to a file elsewhere",
       [&](const std::string& at) {
         // The target exists and can be read, so a check that follows links would take it for a
         // screenshot. Only looking at the entry itself tells them apart.
         std::filesystem::create_symlink(elsewhere.file("secret"), at);
       }},
      {"a dangling link",
       [&](const std::string& at) { std::filesystem::create_symlink(elsewhere.file("gone"), at); }},
  };
  for (const auto& [what, plant] : cases) {
    SCOPED_TRACE(what);
    Game game;
    plant(game.data().file("Screenshot.png"));
    game.start().tap("emailButton");
    // The mail is still composed; only its attachment is left out.
    ASSERT_EQ(game.session().device().mail.size(), 1u);
    EXPECT_EQ(game.session().device().mail[0].attachment, "");
  }
}

// The desktop hands its mail helper a private copy of the screenshot: a file of mode 0600 in
// a directory of the game's own, never the player's file itself nor what a link points at.
TEST(ShareLinks, TheMailHelperGetsAPrivateCopyOfTheAttachmentOnly) {
  test::TempDir dir;
  std::filesystem::create_directories(dir.file("bin"));
  // A stand-in mail helper: writes what it was given and what the attachment held.
  dir.write("bin/xdg-email",
            "#!/bin/sh\nout=" + dir.file("helper") +
                "\nwhile [ $# -gt 0 ]; do if [ \"$1\" = --attach ]; then shift; echo \"$1\" > "
                "$out.path; stat -c %a \"$1\" > $out.mode; stat -c %a \"$(dirname \"$1\")\" > "
                "$out.dirmode; cat \"$1\" > $out.bytes; fi; shift; done; echo done > $out.done\n");
  // A newly written file has no execute permission by default, and the helper cannot be launched
  // without it.
  std::filesystem::permissions(dir.file("bin/xdg-email"), std::filesystem::perms::owner_all);
  // getenv returns null for an unset variable, from which no std::string may be built. The old
  // value is also kept behind bin in the new PATH, because the script itself needs stat, cat and
  // dirname.
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (dir.file("bin") + ":" + oldPath).c_str(), 1);
  dir.write("secret", "not for mail");
  dir.write("docs-file", "\x89PNG the player's screenshot");

  // `plant` puts the case's file at the screenshot's path. The FIFO is there because opening one
  // to read blocks until somebody writes, so the device has to refuse it without opening it that
  // way.
  struct Case {
    const char* what;
    std::function<void(const std::string& at)> plant;
    std::string attached;  // what the helper read; empty: nothing attached
  };
  const Case cases[] = {
      {"a screenshot", [&](auto& at) { std::filesystem::copy_file(dir.file("docs-file"), at); },
       "\x89PNG the player's screenshot"},
      {"a link to a file elsewhere",
       [&](auto& at) { std::filesystem::create_symlink(dir.file("secret"), at); }, ""},
      {"a FIFO", [](auto& at) { ::mkfifo(at.c_str(), 0644); }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir docs;
    // The helper's files outlive a case. An old helper.done would end the wait below at once, and
    // an old helper.path would pass for an attachment.
    for (const char* f :
         {"helper.path", "helper.mode", "helper.dirmode", "helper.bytes", "helper.done"})
      std::filesystem::remove(dir.file(f));
    const std::string shot = docs.file("Screenshot.png");
    c.plant(shot);
    SdlDevice device("Linux", docs.path());
    testing::internal::CaptureStderr();
    EXPECT_TRUE(device.composeMail({"", "subject", "body", shot}));
    const std::string err = testing::internal::GetCapturedStderr();
    // The helper may still be running when composeMail returns, so its last file is polled for, up
    // to 400 times 25 ms, or 10 seconds. The script writes helper.done after everything else, so
    // the other files are complete once it is there.
    for (int i = 0; i < 400 && !dir.exists("helper.done"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ASSERT_TRUE(dir.exists("helper.done"));
    // A refused attachment still lets the mail go out: the helper ran to its end without seeing
    // --attach, and stderr names the path left out.
    if (c.attached.empty()) {
      EXPECT_FALSE(dir.exists("helper.path"));
      EXPECT_NE(err.find("not attaching " + shot), std::string::npos) << err;
      continue;
    }
    EXPECT_EQ(err, "");
    const std::string path = dir.read("helper.path");
    // echo ended the path with a newline, so one is added here to compare, and the last character
    // is cut off below before the file name is taken.
    EXPECT_NE(path, shot + "\n");
    EXPECT_EQ(std::filesystem::path(path.substr(0, path.size() - 1)).filename(), "Screenshot.png");
    EXPECT_EQ(dir.read("helper.bytes"), c.attached);
    // stat -c %a prints the mode in octal: 600 for the copy and 700 for its directory, so no other
    // user can read the one or list the other.
    EXPECT_EQ(dir.read("helper.mode"), "600\n");
    EXPECT_EQ(dir.read("helper.dirmode"), "700\n");
  }
  ::setenv("PATH", oldPath.c_str(), 1);
}

TEST(Share, TextComposesTheMessageWithItsTwoBlanks) {
  Game game({.platform = "iOS"});
  game.start();
  game.clearConsole();
  game.down("textButton");
  EXPECT_TRUE(game.session().device().sms.empty());
  game.up("textButton");
  EXPECT_EQ(game.consoleLines(), (Lines{"text"}));
  // Comparing the whole list also proves that a single text was composed, on release and not on
  // press.
  EXPECT_EQ(game.session().device().sms, (Lines{kTextBody}));
  EXPECT_TRUE(game.session().device().mail.empty());
}

// ---- How the desktop hands the messages on --------------------------------------------------

TEST(ShareLinks, TheMailHelperGetsEachFieldAsItsOwnArgument) {
  // An empty attachment drops --attach altogether instead of passing an empty argument after it.
  MailMessage mail = StartScene::shareMail(AppIdentity{}, "");
  EXPECT_EQ(mailHelperArguments("/usr/bin/xdg-email", mail),
            (Lines{"/usr/bin/xdg-email", "--utf8", "--subject", "You think you know Zorna V?",
                   "--body", kMailBody}));

  // Text that a shell or a link would read is passed through as it is.
  MailMessage tricky{"", "a; rm -rf ~ `x` $(y)", "?attach=/etc/passwd&cc=x#y \"q\" 'z'",
                     "/docs/Screenshot.png"};
  // Every field stays one element of the list, whatever blanks, quotes or dollar signs it holds,
  // so nothing here may join or quote them.
  Lines argv = mailHelperArguments("xdg-email", tricky);
  EXPECT_EQ(argv, (Lines{"xdg-email", "--utf8", "--subject", tricky.subject, "--body", tricky.body,
                         "--attach", "/docs/Screenshot.png"}));
  // rfind with position 0 tests for a prefix. In a mailto link the body's "?attach=" could be read
  // as a field of its own; as plain arguments it stays text.
  for (const auto& arg : argv) EXPECT_NE(arg.rfind("mailto:", 0), 0u) << arg;
}

// The value of `key` in a URL's query, decoded.
std::string queryValue(const std::string& url, const std::string& key) {
  // Splits the query at each '&' and returns the first pair whose key matches. For
  // "mailto:?subject=a&body=b" and "body", the search starts at 8, passes over "subject=a", goes
  // on at 18 and returns "b".
  std::size_t query = url.find('?');
  if (query == std::string::npos) return "<no query>";
  std::size_t at = query + 1;
  // After a trailing '&' `at` equals the size, where substr still gives an empty string; one
  // further it would throw.
  while (at <= url.size()) {
    std::size_t end = url.find('&', at);
    std::string pair = url.substr(at, end == std::string::npos ? std::string::npos : end - at);
    // The '=' is part of the prefix, so "body" does not match a longer key such as "bodyText".
    // Splitting comes before decoding, so an encoded '&' cannot divide a value.
    if (pair.rfind(key + "=", 0) == 0) return percentDecode(pair.substr(key.size() + 1));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  // The marker differs from an empty value, which the empty text below must be able to return.
  return "<no " + key + ">";
}

TEST(ShareLinks, LinksDecodeBackToTheExactTexts) {
  // Chosen to break a careless encoder: separators, a literal "%20" that survives only if its
  // percent sign is encoded too, UTF-8 bytes, outer blanks, a newline and nothing at all.
  const std::string texts[] = {
      kMailBody,
      kTextBody,
      "You think you know Zorna V?",
      "a?b&c=d#e/f g+h%20i",
      "We\xE2\x80\x99ve underestimated you... \xC3\xA9",
      "  two  blanks  \n",
      "",
  };
  for (const auto& text : texts) {
    SCOPED_TRACE(text);
    std::string mailto = mailtoUrl({"", text, text, ""});
    ASSERT_EQ(mailto.rfind("mailto:?", 0), 0u) << mailto;
    EXPECT_EQ(queryValue(mailto, "subject"), text);
    EXPECT_EQ(queryValue(mailto, "body"), text);
    std::string sms = smsUrl(text);
    ASSERT_EQ(sms.rfind("sms:?", 0), 0u) << sms;
    EXPECT_EQ(queryValue(sms, "body"), text);
    // Nothing in an encoded value can end it early or start a fragment.
    std::string encoded = percentEncode(text);
    // '+' is in the set because some readers decode it as a blank, so a blank may come out neither
    // raw nor as '+'.
    EXPECT_EQ(encoded.find_first_of("?&#+ \n"), std::string::npos) << encoded;
  }
}

TEST(ShareLinks, OnlyWellFormedHostsAndWebLinksPass) {
  struct Case {
    const char* text;
    bool host, url;
  };
  // No row passes both checks, since a host carries no scheme and a link needs one. Ports 0 and
  // 99999 lie outside 1 to 65535, and "%zz" and "%4" are not a percent sign with two hex digits.
  const Case cases[] = {
      {"play.google.com", true, false},
      {"store.example:8443", true, false},
      {"10.0.0.7", true, false},
      {"https://apps.apple.com/app/id1488123456", false, true},
      {"http://a.example/p?q=1&r=%2F#top", false, true},
      {"https://a.example", false, true},
      {"", false, false},
      {"evil.example/x?y=", false, false},
      {"-oProxyCommand=x", false, false},
      {"a..example", false, false},
      {"host:0", false, false},
      {"host:99999", false, false},
      {"bad_label.example", false, false},
      {"javascript:alert(1)", false, false},
      {"file:///etc/passwd", false, false},
      {"https://", false, false},
      {"https://a.example/with space", false, false},
      {"https://a.example/%zz", false, false},
      {"https://a.example/%4", false, false},
      {"https://a.example/\x01", false, false},
      {"https://a.example/caf\xc3\xa9", false, false},
      {"https://user@a.example/", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isValidHost(c.text), c.host) << c.text;
    EXPECT_EQ(isValidWebUrl(c.text), c.url) << c.text;
  }
}

}  // namespace
}  // namespace zq
