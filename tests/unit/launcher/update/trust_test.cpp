#include "launcher/update/trust.h"

#include <gtest/gtest.h>

namespace kelm {
namespace {

// updateOffered: only when it brings something; updateGoesBack: when it would install an older app
// or an executable older than the running launcher, which is never offered.
TEST(UpdateOffered, OnlyWhenItBringsSomethingAndNeverGoesBack) {
  struct Case {
    const char* installed;
    const char* builtIn;
    const char* offered;
    const char* exeUrl;
    bool offer;
    bool back;
  } cases[] = {
      {"1.6.0", "1.6.0", "1.6.0", "", false, false},
      // A launcher older than the app gains nothing from a release without an executable.
      {"1.6.0", "1.5.11", "1.6.0", "", false, false},
      {"1.6.0", "1.5.11", "1.6.0", "https://h/TivaraKelm.exe", true, false},
      {"1.6.0", "1.6.0", "1.6.0", "https://h/TivaraKelm.exe", false, false},
      {"1.5.11", "1.6.0", "1.6.0", "", true, false},
      {"1.6.0", "1.6.0", "1.6.0-rc1", "https://h/TivaraKelm.exe", false, false},
      {"1.6.0", "1.6.0", "1.5.99", "", false, true},
      {"1.6.0", "1.6.0", "1.6.1", "", true, false},
      {"1.6.0", "1.6.0", "1.6.1", "https://h/TivaraKelm.exe", true, false},
      {"1.6.0", "1.6.0", "garbage", "https://h/TivaraKelm.exe", false, true},
      // A replayed older release: its executable is newer than this launcher, its app older than
      // the installed one.
      {"1.7.0", "1.5.11", "1.6.0", "https://h/TivaraKelm.exe", false, true},
      {"1.7.0", "1.7.0", "1.6.0", "", false, true},
      // A newer app that brings an executable older than the running one; without one it is taken.
      {"1.5.0", "1.5.11", "1.5.5", "https://h/TivaraKelm.exe", false, true},
      {"1.5.0", "1.5.11", "1.5.5", "", true, false},
  };
  for (const auto& c : cases) {
    LatestInfo info;
    info.Version = c.offered;
    info.ExeURL = c.exeUrl;
    SCOPED_TRACE(std::string(c.installed) + " " + c.builtIn + " " + c.offered + " " + c.exeUrl);
    EXPECT_EQ(updateOffered(c.installed, c.builtIn, info), c.offer);
    EXPECT_EQ(updateGoesBack(c.installed, c.builtIn, info), c.back);
  }
}

TEST(ManifestExpired, AtOrAfterItsTimeOrWithoutOne) {
  const struct {
    std::optional<std::int64_t> expires;
    std::int64_t now;
    const char* refusal;  // nullptr when not expired
  } cases[] = {
      {std::nullopt, 0, "η περιγραφή της ενημέρωσης δεν λέει πότε λήγει (expires)"},
      {1789293600, 1789293599, nullptr},
      {1789293600, 1789293600, "η περιγραφή της ενημέρωσης έληξε (expires 2026-09-13T10:00:00Z)"},
      {1789293600, 1789293601, "η περιγραφή της ενημέρωσης έληξε (expires 2026-09-13T10:00:00Z)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.now);
    LatestInfo info;
    info.Expires = c.expires;
    EXPECT_EQ(manifestExpired(info, c.now), c.refusal != nullptr);
    const auto fresh = unexpired(info, c.now);
    if (!c.refusal) {
      EXPECT_TRUE(fresh);
    } else {
      ASSERT_FALSE(fresh);
      EXPECT_TRUE(fresh.error().is(ErrorKind::refused));
      EXPECT_EQ(fresh.error().message, c.refusal);
    }
  }
}

TEST(AddressesSafe, HttpsOnly) {
  struct Case {
    const char* url;
    const char* exeUrl;
    const char* refused;  // the address named in the failure, nullptr when safe
  } cases[] = {
      {"https://h/app.zip", "", nullptr},
      {"https://h/app.zip", "https://h/TivaraKelm.exe", nullptr},
      {"http://h/app.zip", "", "http://h/app.zip"},
      {"HTTPS://h/app.zip", "", "HTTPS://h/app.zip"},
      {"https://h/app.zip", "http://h/TivaraKelm.exe", "http://h/TivaraKelm.exe"},
      {"file:///C:/app.zip", "", "file:///C:/app.zip"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    LatestInfo info;
    info.URL = c.url;
    info.ExeURL = c.exeUrl;
    const auto safe = addressesSafe(info);
    if (!c.refused) {
      EXPECT_TRUE(safe);
    } else {
      ASSERT_FALSE(safe);
      EXPECT_EQ(safe.error().message, std::string("η ενημέρωση δείχνει διεύθυνση χωρίς https:\n") + c.refused);
    }
  }
}

// The manifest and signature of os/signature_test.cpp, signed with tests/support/update-test-key.pem.
constexpr std::string_view kKey =
    "BPLHDW9oHL9gcebw+FwJuOSVO6HaABmLcMPkkyhxPuzb3wVDqicK75o4H14Mesg2Am3HzntFi+Vmnd5ggeiCKGY=";
constexpr std::string_view kManifest = "{\"version\": \"1.6.0\"}\n";
constexpr std::string_view kSignature =
    "XGYGPa6MSo2F487uR0vdxkIvnsGF6dSulNjRfAwr1t1tUjj+i9Z/5eWTa8+boWYYXKb0vTYRjsAW4VG44GO/qg==";

TEST(VerifyManifest, TheSignatureFileAsServed) {
  const std::string bad = "η υπογραφή της ενημέρωσης δεν επαληθεύτηκε (latest.json.sig)";
  const struct {
    const char* name;
    std::string manifest, signature;
    const char* failure;  // nullptr when it holds
  } cases[] = {
      {"as signed", std::string(kManifest), std::string(kSignature), nullptr},
      {"line break after the signature", std::string(kManifest), std::string(kSignature) + "\r\n", nullptr},
      {"manifest without its last line break", std::string(kManifest.substr(0, kManifest.size() - 1)),
       std::string(kSignature), bad.c_str()},
      {"not base64", std::string(kManifest), "not a signature!", bad.c_str()},
      {"the signature of nothing", std::string(kManifest), "", bad.c_str()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto verified = verifyManifest(c.manifest, c.signature, kKey);
    if (!c.failure) {
      EXPECT_TRUE(verified) << verified.error().message;
    } else {
      ASSERT_FALSE(verified);
      EXPECT_EQ(verified.error().message, c.failure);
      EXPECT_TRUE(verified.error().is(ErrorKind::refused));
    }
  }
}

// A next key, and rotation records for it made by tools/release.py's next-key: signed with the
// key above (kKey) or with the next key itself.
constexpr std::string_view kNextKey =
    "BIkoycDTnYFFf9kHOz6bwUkpZ0f5jW826f0NS2+elzXGx37gHq1uUdnPgN0FI+d8WkCW/ac0Pt0PwKAgWhafma8=";
constexpr std::string_view kNextSignature =  // of kManifest, by the next key
    "HPCxVlwJzjfTERzpPdSUNkY9OHu2EtQDfQKIO08jtfoROpYoaRoJnc5C4N9VRAhyBanpg144jqp/H6PGyuvVsA==";
constexpr std::string_view kRecord =
    R"({"key": "BIkoycDTnYFFf9kHOz6bwUkpZ0f5jW826f0NS2+elzXGx37gHq1uUdnPgN0FI+d8WkCW/ac0Pt0PwKAgWhafma8=",)"
    R"( "expires": "2100-01-01T00:00:00Z", "signature": )"
    R"("xENBOjKJG10oADZlR5LEsNsBMCTlDxIInPg9o19BgTY0waB3A876eit+cRe98DMLtL//7Uy7E/tkkWn7/nt6QQ=="})";
constexpr std::string_view kExpiredRecord =
    R"({"key": "BIkoycDTnYFFf9kHOz6bwUkpZ0f5jW826f0NS2+elzXGx37gHq1uUdnPgN0FI+d8WkCW/ac0Pt0PwKAgWhafma8=",)"
    R"( "expires": "2024-01-01T00:00:00Z", "signature": )"
    R"("uieoL7gm8EiheDlihzeBilMNGjBxYofiU7XkAm5mGOIq8SJRUwg9Fq3/ttR239VQtkHPWNMbOGhDxgRqzgr+Cg=="})";
constexpr std::string_view kSelfSignedRecord =
    R"({"key": "BIkoycDTnYFFf9kHOz6bwUkpZ0f5jW826f0NS2+elzXGx37gHq1uUdnPgN0FI+d8WkCW/ac0Pt0PwKAgWhafma8=",)"
    R"( "expires": "2100-01-01T00:00:00Z", "signature": )"
    R"("UaJ+ii8LT8L01VOhxK++1YHVXDGWmPBKahbRNN5Ea4BYYAWI0L6UDnkciutOfoQLglPNSxSICF3pNhrHFR4NWg=="})";
constexpr std::int64_t kJanuary2027 = 1798761600;

std::string replaced(std::string_view text, std::string_view from, std::string_view to) {
  std::string result(text);
  result.replace(result.find(from), from.size(), to);
  return result;
}

// The pinned key, or a next key it has signed for and that has not expired.
TEST(VerifySignedManifest, ThePinnedKeyOrTheNextKeyItSignedFor) {
  const std::string bad = "η υπογραφή της ενημέρωσης δεν επαληθεύτηκε (latest.json.sig)";
  const std::string badRecord = "το κλειδί της ενημέρωσης δεν επαληθεύτηκε (latest.json.key)";
  const struct {
    const char* name;
    std::string_view signature;
    std::string rotation;
    std::string failure;  // empty when it holds
  } cases[] = {
      {"the pinned key", kSignature, "", ""},
      {"the pinned key; a record is not read", kSignature, "not a record", ""},
      {"the next key under its record", kNextSignature, std::string(kRecord), ""},
      {"the next key without a record", kNextSignature, "", bad},
      {"an expired record", kNextSignature, std::string(kExpiredRecord),
       "το κλειδί της ενημέρωσης έληξε (expires 2024-01-01T00:00:00Z)"},
      {"a record the next key signed itself", kNextSignature, std::string(kSelfSignedRecord), badRecord},
      {"a record whose expiry was moved", kNextSignature, replaced(kExpiredRecord, "2024", "2100"), badRecord},
      {"a record for another key", kNextSignature, replaced(kRecord, std::string(kNextKey), std::string(kKey)),
       badRecord},
      {"a record without its signature", kNextSignature, replaced(kRecord, "\"signature\"", "\"signed\""), badRecord},
      {"a record that is no JSON", kNextSignature, "{\"key\": ", badRecord},
      {"a record whose key is no key", kNextSignature, replaced(kRecord, std::string(kNextKey), "AAAA"), badRecord},
      // The next key's signature of its own record: not of this manifest.
      {"a signature neither key made of it",
       "UaJ+ii8LT8L01VOhxK++1YHVXDGWmPBKahbRNN5Ea4BYYAWI0L6UDnkciutOfoQLglPNSxSICF3pNhrHFR4NWg==", std::string(kRecord),
       bad},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto verified =
        verifySignedManifest({std::string(kManifest), std::string(c.signature), c.rotation}, kKey, kJanuary2027);
    if (c.failure.empty()) {
      EXPECT_TRUE(verified) << verified.error().message;
    } else {
      ASSERT_FALSE(verified);
      EXPECT_EQ(verified.error().message, c.failure);
      EXPECT_TRUE(verified.error().is(ErrorKind::refused));
    }
  }
  const auto next = rotatedKey(kRecord, kKey, kJanuary2027);
  EXPECT_EQ(next.value_or(""), kNextKey);
}

TEST(ManifestsSigned, TheTestBuildCarriesAKey) { EXPECT_TRUE(manifestsSigned()); }

// The test build's key is kKey: the fields are read only under a signature that holds.
TEST(TrustedManifest, ReadOnlyUnderItsSignature) {
  const auto read = trustedManifest({std::string(kManifest), std::string(kSignature), ""});
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read->Version, "1.6.0");
  const auto forged = trustedManifest({"{\"version\": \"9.0.0\"}\n", std::string(kSignature), ""});
  ASSERT_FALSE(forged);
  EXPECT_EQ(forged.error().message, "η υπογραφή της ενημέρωσης δεν επαληθεύτηκε (latest.json.sig)");
  EXPECT_FALSE(trustedManifest({"not json", "", ""}));
}

// The expiry (this build has a key) before https, https before newness: an old manifest with a
// plain address is refused for its address.
TEST(Installable, UnexpiredThenHttpsAddressesThenAnUpdateThatBringsSomething) {
  constexpr std::int64_t kYear2100 = 4102444800;
  const struct {
    std::optional<std::int64_t> expires;
    const char* url;
    const char* version;
    const char* failure;  // nullptr when installable
  } cases[] = {
      {kYear2100, "https://h/app.zip", "1.6.0", nullptr},
      {kYear2100, "http://h/app.zip", "1.6.0", "η ενημέρωση δείχνει διεύθυνση χωρίς https:\nhttp://h/app.zip"},
      {kYear2100, "http://h/app.zip", "1.5.0", "η ενημέρωση δείχνει διεύθυνση χωρίς https:\nhttp://h/app.zip"},
      {kYear2100, "https://h/app.zip", "1.5.11", "η έκδοση 1.5.11 δεν είναι νεότερη από αυτή που υπάρχει"},
      {kYear2100, "https://h/app.zip", "1.5.0", "η έκδοση 1.5.0 δεν είναι νεότερη από αυτή που υπάρχει"},
      {1704059999, "http://h/app.zip", "1.6.0", "η περιγραφή της ενημέρωσης έληξε (expires 2023-12-31T21:59:59Z)"},
      {std::nullopt, "https://h/app.zip", "1.6.0", "η περιγραφή της ενημέρωσης δεν λέει πότε λήγει (expires)"},
  };
  ASSERT_TRUE(manifestsSigned());
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.url) + " " + c.version);
    LatestInfo info;
    info.Expires = c.expires;
    info.URL = c.url;
    info.Version = c.version;
    const auto offered = installable(info, "1.5.11", "1.5.11");
    if (!c.failure) {
      EXPECT_TRUE(offered);
    } else {
      ASSERT_FALSE(offered);
      EXPECT_EQ(offered.error().message, c.failure);
    }
  }
}

}  // namespace
}  // namespace kelm
