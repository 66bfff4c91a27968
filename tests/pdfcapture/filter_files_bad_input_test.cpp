// Damaged and hostile filter files: refused with one alert naming the
// fault, before anything too large is allocated, and never a crash.
#include <random>

#include "tests/pdfcapture/filter_files_test_support.h"

namespace filter_test {
namespace filter_files_bad_input_test {

// Adds nothing to the base fixture; the separate name only groups these tests under their own
// suite.
class FilterFileBadInput : public FilterFileTest {};

// Wraps a body in one filter block with one decision filter block, so a case spells out only the
// keywords it is about. "DFilterType 6" becomes "FilterBegin DFilterBegin DFilterType 6 DFilterEnd
// FilterEnd". The closing words are added even when the body leaves an inner block open, so such a
// text still ends in DFilterEnd FilterEnd. Cases that set FilterOutput against the decision filter
// append a second FilterBegin block after the result.
std::string InDFilter(const std::string& body) {
  return "FilterBegin DFilterBegin " + body + " DFilterEnd FilterEnd";
}

// Runs each text through the loader and expects a null result together with exactly one alert. The
// alert must open with the file prefix and contain the fragment given by the case, so a text
// refused for some other reason fails too.
TEST_F(FilterFileBadInput, RefusedWithAClearMessage) {
  struct Case {
    std::string text;
    // Matched as a substring, so it may stop before wording that varies; it still has to be
    // specific enough to tell one refusal from another.
    const char* message;  // a part of the alert
  };
  // Two cases rest on arithmetic. A mean square reference starts with its output number, then its
  // pixels: with size 1, "5 0" is output 5 and pixel 0. The numbers 0 to 19 therefore supply only
  // 19 pixels where size 20 asks for 20. The movement reference announces 200 by 200, which is
  // 40000 pixels, while its size of 4 leaves two bytes after the width and height.
  const Case cases[] = {
      // counts far beyond what the file holds
      {"FilterBegin FilterOutput 2000000000 FilterEnd", "FilterOutput: count 2000000000 larger"},
      {"FilterBegin FilterOutput 99999999999999999999 FilterEnd", "bad number"},
      {"FilterBegin FilterOutput -1 FilterEnd", "out of range"},
      {InDFilter("DFilterOutput 1000000 BayesianFilterStart BayesNbInput 1 BayesInputData "
                 "\"a\" 1 BayesianFilterEnd"),
       "DFilterOutput: count 1000000 larger"},
      {InDFilter("DFilterOutput 3 BayesianFilterStart BayesNbInput 5000000 "),
       "BayesNbInput: count 5000000 larger"},
      {InDFilter("NeuralFilterStart NeuralNbLayers 3 30 30 30 NeuralData 1 2 NeuralFilterEnd"),
       "NeuralData: the layers need more values"},
      {InDFilter("NeuralFilterStart NeuralNbLayers 2000000000 NeuralFilterEnd"),
       "NeuralNbLayers: count 2000000000 larger"},
      {InDFilter("MeanSquareFilterStart MeanSquareRefCount 2 MeanSquareRefSize 100000 "
                 "MeanSquareRefData 0 1 2 MeanSquareFilterEnd"),
       "MeanSquareRefSize: count 100000 larger"},
      {InDFilter("MeanSquareFilterStart MeanSquareRefCount 20 MeanSquareRefSize 20 "
                 "MeanSquareRefData 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 "
                 "MeanSquareFilterEnd"),
       "MeanSquareRefData: count 20 larger"},
      {InDFilter("MeanSquareFilterStart MeanSquareRefCount 1 MeanSquareRefSize 2 "
                 "MeanSquareRefData 0 12 300 MeanSquareFilterEnd"),
       "MeanSquareRefData: 300 out of range 0 to 255"},
      {InDFilter("MeanPondFilterStart MeanPondNbPix 10 MeanPondNbAnswers 10 MeanPondRefData 1 "
                 "MeanPondFilterEnd"),
       "MeanPondRefData: count 10 larger"},
      // pixels read before their size changed would not fit it
      {InDFilter("DFilterOutput 1 MeanSquareFilterStart MeanSquareRefCount 1 MeanSquareRefSize 2 "
                 "MeanSquareRefData 0 1 2 MeanSquareRefSize 4 MeanSquareFilterEnd"),
       "MeanSquareRefSize: 4 after references of 2"},
      // bytes that do not hold the width and height they announce
      {InDFilter("DFilterOutput 1 MovementFilterStart MovementRefCount 1 MovementRefSize 4 "
                 "MovementRefData 0 200 200 1 1 MovementFilterEnd"),
       "does not match its width and height"},
      {InDFilter("MixteFilterStart MixteWidth 30000 MixteHeight 30000 MixteRefCount 1 "
                 "MixteRefStart MixteRefIndex 0 MixteSqueleton 255 MixteRefEnd "
                 "MixteFilterEnd"),
       "MixteSqueleton: count"},
      {InDFilter("MixteFilterStart MixteWidth 30000 MixteHeight 30000 MixteRefCount 1 "
                 "MixteRefStart MixteRefIndex 0 MixteMatrix 65535 MixteRefEnd "
                 "MixteFilterEnd"),
       "MixteMatrix: count"},
      {InDFilter("MixteFilterStart MixteWidth 2 MixteHeight 2 MixteRefCount 1 MixteRefStart "
                 "MixteRefIndex 0 MixteMatrix 16777215 MixteRefEnd MixteFilterEnd"),
       "MixteMatrix: 16777215 out of range"},
      {InDFilter("MixteFilterStart MixteWidth 2 MixteHeight 2 MixteRefCount 1 MixteRefStart "
                 "MixteRefIndex 1 MixteRefEnd MixteFilterEnd"),
       "MixteRefIndex: 1 out of range 0 to 0"},
      {InDFilter("MixteFilterStart MixteRefStart MixteRefIndex 0 MixteRefEnd MixteFilterEnd"),
       "no MixteRefCount"},
      {InDFilter("MixteFilterStart MixteRefCount 1 MixteRefStart MixteRefAnswer 0 MixteRefEnd "
                 "MixteFilterEnd"),
       "MixteRefAnswer: no MixteRefIndex"},
      {InDFilter("MixteFilterStart MixteWidth -4 MixteFilterEnd"), "MixteWidth: -4 out of range"},
      {InDFilter("DFilterType 6"), "DFilterType: 6 out of range 0 to 5"},
      {"FilterBegin FilterWindowWidth 40000 FilterEnd", "FilterWindowWidth: 40000 out of range"},
      {"FilterBegin FilterWindowWidth 2x FilterEnd", "bad number \"2x\""},
      {"FilterBegin FilterWindowWidth 0x1A FilterEnd", "bad number"},
      {"FilterBegin NeuralFeed 4 FilterEnd", "NeuralFeed: 4 out of range"},
      {InDFilter("DFilterOutput 1 BayesianFilterStart BayesFilterCount nan BayesianFilterEnd"),
       "BayesFilterCount: bad number \"nan\""},
      // output numbers the evaluation would index with
      {InDFilter("DFilterOutput 1 MeanSquareFilterStart MeanSquareRefCount 1 MeanSquareRefSize "
                 "1 MeanSquareRefData 5 0 MeanSquareFilterEnd") +
           " FilterBegin FilterOutput 1 \"a\" 1 \"\" FilterEnd",
       "output number 5 out of range"},
      {InDFilter("DFilterOutput 3") + " FilterBegin FilterOutput 1 \"a\" 1 \"\" FilterEnd",
       "FilterOutput: 1 rows for 3 outputs"},
      {InDFilter("DFilterOutput 1 BayesianFilterStart BayesNbInput 1 BayesInputData \"a\" 1 2 "
                 "BayesianFilterEnd DFilterOutput 2") +
           " FilterBegin FilterOutput 2 \"a\" 1 \"\" \"b\" 2 \"\" FilterEnd",
       "BayesInputData: read before DFilterOutput changed"},
      // no filter at all: recognition would run without one
      {"", "no FilterBegin block"},
      {"   \n\n", "no FilterBegin block"},
      {"MeanSquareFilterStart 1 2 3", "no FilterBegin block"},
      // truncated files
      {"FilterBegin FilterName \"x\"", "the file ends inside FilterBegin"},
      {"FilterBegin FilterOutput 1 \"a\" ", "the file ends inside FilterOutput"},
      {InDFilter("DFilterOutput 1 MeanSquareFilterStart MeanSquareRefCount 1 MeanSquareRefSize 1"),
       "the file ends inside"},
  };
  for (const Case& c : cases) {
    // Emptied before each load so that the count below belongs to this text alone.
    Alerts().clear();
    EXPECT_EQ(LoadText(c.text), nullptr) << c.text;
    // Has to be an ASSERT, because the next checks index the first alert. A failure here ends the
    // whole test, leaving later cases unrun.
    ASSERT_EQ(Alerts().size(), 1u) << c.text;
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(Alerts()[0].rfind("Filter file \"", 0), 0u) << Alerts()[0];
    EXPECT_NE(Alerts()[0].find(c.message), std::string::npos)
        << "alert: " << Alerts()[0] << "\nexpected: " << c.message;
  }
}

// Every fixture cut short at any byte, or with bytes changed at random, is
// either read or refused with one alert.
TEST_F(FilterFileBadInput, DamagedFixturesNeverCrash) {
  // The fixed seed gives the same number sequence on every run, so a failing round can be
  // repeated. All fixtures draw from this one generator; adding, reordering or resizing one
  // changes the damage done to those after it.
  std::mt19937 random(15);
  for (const char* name :
       {"bayesian.flt", "neural.flt", "meansquare.flt", "meanpond.flt", "movement.flt",
        "mixte.flt"}) {
    // Binary mode keeps the bytes as stored, with no line ending translation, so cut positions are
    // true file offsets.
    FILE* file = std::fopen(FixturePath(name).c_str(), "rb");
    ASSERT_NE(file, nullptr) << name;
    std::string text;
    // The character is held in an int so that EOF stays distinct from a byte of value 255.
    for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
    std::fclose(file);
    // Tries prefixes of 0, 3, 6 and so on bytes; a ten-byte text would be cut at 0, 3, 6 and 9.
    // The complete text is not loaded here.
    for (size_t cut = 0; cut < text.size(); cut += 3) {
      Alerts().clear();
      OCRFilter* filter = LoadText(text.substr(0, cut));
      // Either outcome is accepted, since a damaged text can still be readable. What must hold is
      // the pairing: a filter comes with no alert, a null with exactly one.
      EXPECT_EQ(Alerts().size(), filter ? 0u : 1u) << name << " cut at " << cut;
    }
    // Digits alter values and counts, the minus sign turns numbers negative, the quote opens or
    // closes a string, the space splits a word, and x spoils a number. The 9 is listed twice and
    // so is drawn twice as often as any other character.
    const char kNoise[] = "0123456789-\" 9x";
    for (int round = 0; round < 200; ++round) {
      // Starts again from the intact text, so damage does not build up over the rounds.
      std::string damaged = text;
      for (int n = 0; n < 3; ++n) {
        // Needs a fixture that is not empty, as a remainder by zero is undefined. Taking 1 from
        // sizeof leaves out the terminating zero: the array has 16 bytes, so the index runs from 0
        // to 14. Positions may repeat and a byte may be replaced by itself, so a round changes at
        // most three bytes and sometimes none.
        damaged[random() % damaged.size()] = kNoise[random() % (sizeof kNoise - 1)];
      }
      Alerts().clear();
      OCRFilter* filter = LoadText(damaged);
      EXPECT_EQ(Alerts().size(), filter ? 0u : 1u) << name << " round " << round;
    }
  }
}

}  // namespace filter_files_bad_input_test
}  // namespace filter_test
