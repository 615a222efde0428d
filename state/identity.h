#pragma once

#include <string>

namespace zq {

// Who the app is in the stores. The App Store values are settings (command-line flags on the
// desktop) with these defaults.
struct AppIdentity {
  std::string googleAppID = "com.orvandel.games.zornavelthaven";
  std::string appStoreAppId = "1488123456";  // digits only
  std::string appStoreLink = "https://apps.apple.com/app/id1488123456";
  std::string playStoreHost = "play.google.com";

  // The app-details page of the Play Store for googleAppID.
  std::string playStoreLink() const {
    return "https://" + playStoreHost + "/store/apps/details?id=" + googleAppID;
  }
};

}  // namespace zq
