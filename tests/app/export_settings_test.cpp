// The export settings a new document takes from the application: each
// MusicXML preference reaches its own switch and no other.
#include <gtest/gtest.h>

#include "app/preferences/preferences.h"
#include "app/shell/export_settings.h"

namespace export_settings_test {

TEST(CurrentExportSettings, EachMusicXMLPreferenceReachesItsOwnSwitch) {
  const Preferences saved = gPreferences;
  // Member pointers tie each preference to its switch, so one loop can set and check every pair.
  struct Case {
    const char* title;
    uint8_t Preferences::*preference;
    uint8_t MusicXMLPreferences::*setting;
  };
  const Case cases[] = {
      {"UseMusicXMLv2", &Preferences::useMusicXMLv2, &MusicXMLPreferences::useVersion2},
      {"AllowMusicXMLExtensions", &Preferences::allowMusicXMLExtensions, &MusicXMLPreferences::allowExtensions},
      {"ExportFillRestAsEmptyBar", &Preferences::exportFillRestAsEmptyBar, &MusicXMLPreferences::fillRestAsEmptyBar},
      {"NePasExporterMiseEnPage", &Preferences::noLayoutExport, &MusicXMLPreferences::noLayoutExport},
  };
  for (const Case& on : cases) {
    SCOPED_TRACE(on.title);
    // All four preferences are cleared before one is set, so any switch that comes out as 1 can be
    // traced to that one. With useMusicXMLv2 set, the rows must read 1, 0, 0, 0; a crossed pair
    // would fail in two rows.
    for (const Case& c : cases) gPreferences.*c.preference = 0;
    gPreferences.*on.preference = 1;
    const ExportSettings settings = CurrentExportSettings();
    for (const Case& c : cases) EXPECT_EQ(settings.musicXml.*c.setting, c.setting == on.setting ? 1 : 0) << c.title;
    EXPECT_EQ(settings.fixedTime, 0) << "the clock stamps the application's exports";
  }
  // The checks above are EXPECTs, which do not leave the test on failure, so this restore is still
  // reached.
  gPreferences = saved;
}

}  // namespace export_settings_test
