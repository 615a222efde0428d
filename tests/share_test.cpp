#include "platform/share.h"
#include "harness.h"
#include "platform/url.h"
#include "scenes/start.h"

namespace zq {
namespace {

using test::Game;
using Lines = std::vector<std::string>;

const std::string kPlayStore =
    "https://play.google.com/store/apps/details?id=com.orvandel.games.zornavelthaven";
const std::string kAppStore = AppIdentity{}.appStoreLink;
const std::string kMailBody =
    "You think you Zorna Velthaven?, iTunes- " + kAppStore + " Google Play- " + kPlayStore;
const std::string kTextBody =
    "You think you know Zorna Velthaven?, iTunes-  " + kAppStore + " Google Play- " + kPlayStore;

TEST(Share, EmailComposesTheMessageAndAttachesTheScreenshotOnlyWhenThere) {
  for (const char* platform : {"iOS", "Linux"}) {
    SCOPED_TRACE(platform);
    Game game({.platform = platform});
    game.start();
    game.clearConsole();
    auto& device = game.session().device();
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
    game.tap("emailButton");
    ASSERT_EQ(device.mail.size(), 2u);
    EXPECT_EQ(device.mail[1].attachment, game.data().file("Screenshot.png"));
    EXPECT_EQ(device.mail[1].body, kMailBody);
    EXPECT_TRUE(device.sms.empty());
    EXPECT_TRUE(device.urls.empty());
    EXPECT_EQ(game.scene(), "start");
  }
}

TEST(Share, AScreenshotThatIsNotAFileIsNotAttached) {
  Game game;
  std::filesystem::create_directory(game.data().file("Screenshot.png"));
  game.start().tap("emailButton");
  ASSERT_EQ(game.session().device().mail.size(), 1u);
  EXPECT_EQ(game.session().device().mail[0].attachment, "");
}

TEST(Share, TextComposesTheMessageWithItsTwoBlanks) {
  Game game({.platform = "iOS"});
  game.start();
  game.clearConsole();
  game.down("textButton");
  EXPECT_TRUE(game.session().device().sms.empty());
  game.up("textButton");
  EXPECT_EQ(game.consoleLines(), (Lines{"text"}));
  EXPECT_EQ(game.session().device().sms, (Lines{kTextBody}));
  EXPECT_TRUE(game.session().device().mail.empty());
}

// ---- How the desktop hands the messages on --------------------------------------------------

TEST(ShareLinks, TheMailHelperGetsEachFieldAsItsOwnArgument) {
  MailMessage mail = StartScene::shareMail(AppIdentity{}, "");
  EXPECT_EQ(mailHelperArguments("/usr/bin/xdg-email", mail),
            (Lines{"/usr/bin/xdg-email", "--utf8", "--subject", "You think you know Zorna V?",
                   "--body", kMailBody}));

  // Text that a shell or a link would read is passed through as it is.
  MailMessage tricky{"", "a; rm -rf ~ `x` $(y)", "?attach=/etc/passwd&cc=x#y \"q\" 'z'",
                     "/docs/Screenshot.png"};
  Lines argv = mailHelperArguments("xdg-email", tricky);
  EXPECT_EQ(argv, (Lines{"xdg-email", "--utf8", "--subject", tricky.subject, "--body", tricky.body,
                         "--attach", "/docs/Screenshot.png"}));
  for (const auto& arg : argv) EXPECT_NE(arg.rfind("mailto:", 0), 0u) << arg;
}

// The value of `key` in a URL's query, decoded.
std::string queryValue(const std::string& url, const std::string& key) {
  std::size_t query = url.find('?');
  if (query == std::string::npos) return "<no query>";
  std::size_t at = query + 1;
  while (at <= url.size()) {
    std::size_t end = url.find('&', at);
    std::string pair = url.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (pair.rfind(key + "=", 0) == 0) return percentDecode(pair.substr(key.size() + 1));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return "<no " + key + ">";
}

TEST(ShareLinks, LinksDecodeBackToTheExactTexts) {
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
    EXPECT_EQ(encoded.find_first_of("?&#+ \n"), std::string::npos) << encoded;
  }
}

TEST(ShareLinks, OnlyWellFormedHostsAndWebLinksPass) {
  struct Case {
    const char* text;
    bool host, url;
  };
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
