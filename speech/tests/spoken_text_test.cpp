/*
 * Tests SpokenWords, which rewrites text into the words the engine would say for numbers, times,
 * money, abbreviations, units and markup. The fixture, shared with the other engine tests,
 * provides m_engine, m_catalogue and Phonemes. Spoken selects a voice from the catalogue by name
 * and returns the words for one text. Check runs a list of input and expected pairs under one
 * voice. Each case pins one reading rule, so a changed rule shows up as a single failing line that
 * names its input.
 */
#include "speech/spoken_text.h"

#include <gtest/gtest.h>

#include "speech/tests/engine_test_util.h"

namespace vqtts {
namespace {

using test::U16;

// What a narrator of a listening exam says, as "vqtts-cli say TEXT --spoken" prints it.
class SpokenText : public test::TEngineFixture {
 protected:
  std::string Spoken(std::string_view voice, std::string_view text, unsigned flags = 0) {
    std::string error;
    // The voice must be set before SpokenWords is called, because the language rules follow the
    // current voice: the English cases use a male voice and the Mandarin ones a Mandarin voice.
    EXPECT_TRUE(m_engine->SetVoice(*m_catalogue.Find(voice), error)) << error;
    std::string words;
    EXPECT_TRUE(SpokenWords(*m_engine, U16(text), flags, words, error)) << error;
    return words;
  }

  struct Case {
    const char* text;
    const char* spoken;
  };
  void Check(std::string_view voice, std::initializer_list<Case> cases) {
    // The input is streamed with each failure, so the failing case can be told apart within the
    // list.
    for (const Case& c : cases) EXPECT_EQ(Spoken(voice, c.text), c.spoken) << c.text;
  }
};

// A whole hour reads as "o'clock" up to 12, but "eighteen hundred" at 18:00. 0:00 is midnight, and
// 00:30 reads as twelve thirty a.m. A dash between times becomes "to", or "and" after "between".
// When a trailing a.m. or p.m. covers a range, the per-time "o'clock" is dropped.
TEST_F(SpokenText, ClockTimes) {
  Check("VW PAUL",
        {
            {"It starts at 11:00.", "It starts at eleven o'clock."},
            {"at 7:05 and 7:30", "at seven oh five and seven thirty"},
            {"at 11:00 a.m. or 3:30 pm", "at eleven a.m. or three thirty p.m."},
            {"at 7am, 7 P.M. and 7.30 pm", "at seven a.m., seven p.m. and seven thirty p.m."},
            {"The train leaves at 17:45.", "The train leaves at seventeen forty-five."},
            {"It closes at 18:00.", "It closes at eighteen hundred."},
            {"at 0:00 and 00:30", "at midnight and twelve thirty a.m."},
            {"Open 9:00-17:30.", "Open nine o'clock to seventeen thirty."},
            {"Office hours: 9am-5pm.", "Office hours: nine a.m. to five p.m."},
            {"from 2:00-4:00 p.m.", "from two to four p.m."},
            {"Call me between 9-11 a.m.", "Call me between nine and eleven a.m."},
            {"Meet at 7 o'clock.", "Meet at seven o'clock."},
        });
}

// Whole amounts drop the cents ($5.00 is five dollars). Amounts under one keep only the cents, and
// a single decimal digit ($7.5) reads as "point five". The range $5-10 reads the currency once, at
// the end.
TEST_F(SpokenText, Money) {
  Check("VW PAUL",
        {
            {"It costs $7.99.", "It costs seven dollars and ninety-nine cents."},
            {"$1, $0.50, $0.01, $5.00", "one dollar, fifty cents, one cent, five dollars"},
            {"$1,200 or $7.5", "one thousand two hundred dollars or seven point five dollars"},
            {"£3.50, £1 and £0.50", "three pounds and fifty pence, one pound and fifty pence"},
            {"€20.05", "twenty euros and five cents"},
            // ¥ is the yuan in the exams we serve.
            {"¥12.50 or ￥5", "twelve point five yuan or five yuan"},
            {"$2.5 million and $5m", "two point five million dollars and five million dollars"},
            {"US$15", "fifteen US dollars"},
            {"$5-10 or $5-$10", "five to ten dollars or five to ten dollars"},
            {"between $5-10", "between five and ten dollars"},
        });
}

// An abbreviation's reading depends on its neighbours: St. before a name is Saint, after one it is
// Street. Dr. before "in" is Drive. No. before a number is "number", and a bare No is kept. Day
// abbreviations expand in ranges or before "at", but Sun. and Wed. as plain words stay.
TEST_F(SpokenText, TitlesAndAbbreviations) {
  Check("VW PAUL",
        {
            {"Ms. Smith met Mr. Brown.", "Miz Smith met Mister Brown."},
            {"Mrs Green and Dr Lee", "Missus Green and Doctor Lee"},
            {"Prof. Li and Mr. and Mrs. Wang", "Professor Li and Mister and Missus Wang"},
            {"St. Patrick's Day on Baker St. Then home.",
             "Saint Patrick's Day on Baker Street. Then home."},
            {"She lives on Mulholland Dr. in LA.", "She lives on Mulholland Drive in LA."},
            {"Bring pens, etc. We start.", "Bring pens, et cetera. We start."},
            {"pens, etc., and paper", "pens, et cetera, and paper"},
            {"fruit, e.g. apples, i.e. food", "fruit, for example apples, that is food"},
            {"China vs. Japan", "China versus Japan"},
            {"No. 5 Middle School", "number five Middle School"},
            {"No, I don't. No.", "No, I don't. No."},
            {"Jan. 5 and Sept. 30", "January fifth and September thirtieth"},
            {"Tom & Jerry, R&D", "Tom and Jerry, R and D"},
            {"Open Mon.-Fri. and Sat.-Sun., on Tues. at 3, Monday-Friday",
             "Open Monday to Friday and Saturday to Sunday, on Tuesday at three, Monday to Friday"},
            // Words as well as days.
            {"I like the Sun. We met on Wed.", "I like the Sun. We met on Wed."},
            {"in WWII", "in World War Two"},
        });
}

// Dates written as 12/05 are read month first. A four-digit number is read as a year after "in",
// "from" and dates, or before a noun like World Cup, but as a cardinal before "people" or
// "students". Decades and 'yy forms keep the plural or the "oh".
TEST_F(SpokenText, OrdinalsDatesDecadesAndYears) {
  Check(
      "VW PAUL",
      {
          {"He was 1st, she was 22nd, I was 103rd.",
           "He was first, she was twenty-second, I was one hundred third."},
          {"the 21st century", "the twenty-first century"},
          {"On May 5, 2024 we met.", "On May fifth, twenty twenty-four we met."},
          {"On 5 May we left; the 3rd of June.", "On the fifth of May we left; the third of June."},
          {"born on 12/05/1998", "born on December fifth, nineteen ninety-eight"},
          {"on 2024-05-01", "on May first, twenty twenty-four"},
          {"in the 1990s and the '80s", "in the nineteen nineties and the eighties"},
          {"the 1900s and 2000s", "the nineteen hundreds and two thousands"},
          {"born in 1998, moved in 2010, back in '05",
           "born in nineteen ninety-eight, moved in twenty ten, back in oh five"},
          {"from 1990 to 1995", "from nineteen ninety to nineteen ninety-five"},
          {"in 1066.", "in ten sixty-six."},
          {"the 2022 World Cup", "the twenty twenty-two World Cup"},
          {"There were 1500 people and 2024 students.",
           "There were one thousand five hundred people and two thousand twenty-four students."},
      });
}

// A dash or colon between numbers becomes "to", but the hyphens of a compound like 5-year-old
// stay. Slashed pairs such as 24/7 and 50/50 are read as two numbers, not as fractions.
TEST_F(SpokenText, RangesAndScores) {
  Check(
      "VW PAUL",
      {
          {"Read pages 10-20 for Questions 1-3.",
           "Read pages ten to twenty for Questions one to three."},
          {"They won 3-1. The score was 2:1.", "They won three to one. The score was two to one."},
          {"10~20 people, 1990-1995",
           "ten to twenty people, nineteen ninety to nineteen ninety-five"},
          {"the 1st-3rd places", "the first to third places"},
          {"a 5-year-old boy", "a five-year-old boy"},
          {"open 24/7, a 50/50 chance", "open twenty-four seven, a fifty fifty chance"},
      });
}

// Fractions use halves, quarters and ordinal denominators. Mixed numbers and vulgar-fraction
// characters read "and a half". x or × between numbers is "times", but "by" before a unit. A lone
// letter X is left alone.
TEST_F(SpokenText, FractionsPercentagesAndDecimals) {
  Check("VW PAUL",
        {
            {"1/2 of them and 3/4 of us", "one half of them and three quarters of us"},
            {"2/3, 5/8 and 1/100", "two thirds, five eighths and one one hundredth"},
            {"2 1/2 hours, 1½ cups, ¾ full",
             "two and a half hours, one and a half cups, three quarters full"},
            {"up 50% or 3.5%; 10-20% more",
             "up fifty percent or three point five percent; ten to twenty percent more"},
            {"Pi is 3.14, not .5 or 0.5",
             "Pi is three point one four, not point five or zero point five"},
            {"1,000 and 3,000,000 and -3", "one thousand and three million and minus three"},
            {"It's 2 + 3 = 5.", "It's two plus three equals five."},
            {"3x4=12, 2 × 3, a 3 x 4 metre room",
             "three times four equals twelve, two times three, a three by four metre room"},
            {"Malcolm X and x = 5", "Malcolm X and x equals five"},
        });
}

// Roman numerals read as cardinals after words like Part, Chapter or War, and as "the" plus an
// ordinal after a name. The Unicode numeral characters are converted too. The single letters I, C
// and D stay letters in ordinary sentences.
TEST_F(SpokenText, RomanNumerals) {
  Check("VW PAUL", {
                       {"Read Part II and Chapter IV.", "Read Part two and Chapter four."},
                       {"Part I. Listening", "Part one. Listening"},
                       {"Henry VIII and Louis XIV", "Henry the eighth and Louis the fourteenth"},
                       {"World War II", "World War two"},
                       {"Part Ⅴ and Ⅻ", "Part five and twelve"},
                       // Letters, not numbers.
                       {"I think Class C did it.", "I think Class C did it."},
                       {"Vitamin C and type D", "Vitamin C and type D"},
                   });
}

// Phone numbers are read digit by digit with commas between groups, and 0 is "oh". Eleven digits
// split 3, 4, 4, while "1999 yuan" stays a cardinal. Three-digit rooms and buses read digit by
// digit, 1208 as "twelve oh eight", and two-digit ones as cardinals. Leading zeros in 007 read
// "zero", and flight codes spell their letters.
TEST_F(SpokenText, TelephoneRoomFlightAndBusNumbers) {
  Check(
      "VW PAUL",
      {
          {"Call me at 555-1234.", "Call me at five five five, one two three four."},
          {"Tel: 8765 4321", "telephone: eight seven six five, four three two one"},
          {"The number is 8876 5432.", "The number is eight eight seven six, five four three two."},
          {"010-6253 8899", "oh one oh, six two five three, eight eight nine nine"},
          {"Dial +86 10 6253 8899.",
           "Dial plus eight six, one oh, six two five three, eight eight nine nine."},
          {"My mobile is 13800138000.",
           "My mobile is one three eight, oh oh one three, eight oh oh oh."},
          {"Call 110 now.", "Call one one oh now."},
          {"a phone for 1999 yuan", "a phone for one thousand nine hundred ninety-nine yuan"},
          {"Room 302, room 1208, Room 15", "Room three oh two, room twelve oh eight, Room fifteen"},
          {"Flight CA981 leaves from Gate 12.",
           "Flight C A nine eight one leaves from Gate twelve."},
          {"Take Bus No. 15 or the 302 bus.", "Take Bus number fifteen or the three oh two bus."},
          {"Seat #12, MP3 on A4 paper", "Seat number twelve, M P three on A four paper"},
          {"Agent 007", "Agent zero zero seven"},
          {"at 221B Baker Street, 1600 Pennsylvania Avenue",
           "at two twenty-one B Baker Street, sixteen hundred Pennsylvania Avenue"},
      });
}

// Unit symbols become plural words except after 1 (one meter, one degree). In hyphenated measures
// before a noun, the unit stays singular. "in", "men" and "gifts" after a number are not taken as
// units, and he/she and and/or keep their slash.
TEST_F(SpokenText, UnitsAndTemperatures) {
  Check(
      "VW PAUL",
      {
          {"60 km/h over 5 km in 2 hrs",
           "sixty kilometers per hour over five kilometers in two hours"},
          {"50 kg, 1.65 m, 1 m, 250g",
           "fifty kilograms, one point six five meters, one meter, two hundred fifty grams"},
          {"5 ft, 500 ml, 2L, 30 mins, 3h",
           "five feet, five hundred milliliters, two liters, thirty minutes, three hours"},
          {"2 GB and 5 mph", "two gigabytes and five miles per hour"},
          {"$1.99/kg, 50 yuan/kg, and/or he/she",
           "one dollar and ninety-nine cents per kilogram, fifty yuan per kilogram, and/or he/she"},
          // A measure before a noun, and a timing.
          {"a 20-min walk, a 5-km run", "a twenty-minute walk, a five-kilometer run"},
          {"He ran 100m in 9.58s.", "He ran one hundred meters in nine point five eight seconds."},
          {"It is 25°C, -5℃ tonight.",
           "It is twenty-five degrees Celsius, minus five degrees Celsius tonight."},
          {"98.6°F, 1 °C and 90°",
           "ninety-eight point six degrees Fahrenheit, one degree Celsius and ninety degrees"},
          {"20-25°C", "twenty to twenty-five degrees Celsius"},
          // Not units: "in", "am" as a verb, a word that starts with a unit's letters.
          {"2 in 5, 5 men, 10 gifts", "two in five, five men, ten gifts"},
      });
}

// The letter A, which the synthesisers read as the article, is spelled where it is a letter; a
// full stop run into a sentence or after a bracket is not read as "dot".
TEST_F(SpokenText, OptionLettersAndFullStops) {
  // The phoneme strings searched for are the ones the comments beside them name. A single passing
  // text proves that no option letter A is read as the article and no full stop is read aloud.
  const std::string phonemes = Phonemes("The answer is A. Choose A or B. (A) In the library.");
  EXPECT_EQ(phonemes.find("a#"), std::string::npos) << phonemes;  // the article's vowel
  EXPECT_EQ(phonemes.find("d'0t"), std::string::npos) << phonemes;
  for (const char* text : {"A.In the library. B.At home.", "1.C 2.B 3.A", "I like it (a lot).",
                           "He said \"yes\".", "The answer is C.Then we go."}) {
    const std::string read = Phonemes(text);
    EXPECT_EQ(read.find("d'0t"), std::string::npos) << text << ": " << read;
  }
  // In the spoken words, a stop after an option number gets a space, and a stop inside brackets
  // moves before the closing bracket.
  Check("VW PAUL", {
                       {"1.C 2.B 3.A", "one. C two. B three. A"},
                       {"A man came in. Choose A or B.", "A man came in. Choose A or B."},
                       {"I like it (a lot).", "I like it (a lot.)"},
                   });
  // The article stays the article.
  EXPECT_NE(Phonemes("A man came in.").find("a#"), std::string::npos);
}

// The digit 2 reads as 两 before measure words (元, 个, 小时) but as 二 in dates, floors, grades and
// ordinals. In phone numbers and in 108, 1 reads as 幺. Rooms and bus routes of three digits read
// digit by digit. A minus after 零下 is not doubled, and ranges use 到, or 比 for scores.
TEST_F(SpokenText, Mandarin) {
  Check("VW LILY",
        {
            {"会议在8:00开始，10:30结束。", "会议在八点整开始，十点三十分结束。"},
            {"下午3:30见，2:00出发", "下午三点三十分见，两点整出发"},
            {"这本书¥12.50，笔￥5，共17.50元", "这本书十二元五角，笔五元，共十七元五角"},
            {"¥0.05和¥3.05", "五分和三元零五分"},
            {"他花了$50，£20和€30", "他花了五十美元，二十英镑和三十欧元"},
            {"我有2元3角和2个苹果，2小时后", "我有两元三角和两个苹果，两小时后"},
            {"2月2号，2楼，二年级，2年级", "二月二号，二楼，二年级，二年级"},
            {"2024-05-01和2024年5月1日", "二零二四年五月一日和二零二四年五月一日"},
            {"请拨打010-62538899", "请拨打零幺零，六二五三八八九九"},
            {"手机号码是13912345678", "手机号码是幺三九，幺二三四，五六七八"},
            {"电话：6253 8899", "电话：六二五三，八八九九"},
            {"气温25℃，夜里-5℃，明天20°C", "气温二十五摄氏度，夜里零下五摄氏度，明天二十摄氏度"},
            {"零下-5℃，零下-3度", "零下五摄氏度，零下三度"},
            {"3-5天，20%-30%，10~20人，3-5℃",
             "三到五天，百分之二十到百分之三十，十到二十人，三到五摄氏度"},
            {"8:00-10:00上课，2-3个人", "八点到十点上课，两到三个人"},
            {"8:30-9:15考试，第2名，第2-3名", "八点三十分到九点十五分考试，第二名，第二到三名"},
            {"比分是3:2", "比分是三比二"},
            {"到302房间，坐18路或302路", "到三零二房间，坐十八路或三零二路"},
            {"在302教室，到108办公室", "在三零二教室，到幺零八办公室"},
            {"第Ⅴ部分", "第五部分"},
            {"编号007，圆周率3.14，增长50%", "编号零零七，圆周率三点一四，增长百分之五十"},
        });
}

// Marks and SAPI XML are applied: a context keeps its own reading, spelled text is read letter by
// letter, a part of speech keeps the word, each voice reads its own language.
TEST_F(SpokenText, MarksAndSapiXml) {
  // The Mandarin voice block reads its number in Mandarin, while the English parts follow their
  // own rules inside the voice tag.
  const char* xml =
      "<voice required=\"Name=VW KATE\">Call <spell>ABC</spell> at "
      "<context ID = \"number_digit\">2024</context>, a <partofsp part=\"noun\">record</partofsp>"
      " of $5.</voice> <voice required=\"Name=VW LILY\">共10086人</voice>";
  std::string error;
  ASSERT_TRUE(m_engine->SetVoice(*m_catalogue.Find("VW PAUL"), error)) << error;
  std::string words;
  // kSpeakIsXml makes SpokenWords treat the text as SAPI XML instead of plain text. The voice set
  // just before applies only outside the document's voice tags.
  ASSERT_TRUE(SpokenWords(*m_engine, U16(xml), kSpeakIsXml, words, error)) << error;
  // The number_digit context reads 2024 digit by digit, the spell element reads letters, and the
  // noun tag keeps the word as it is. A space joins the two voice blocks.
  EXPECT_EQ(words, "Call A B C at two zero two four, a record of five dollars. 共一万零八十六人");
  // Mismatched tags make SpokenWords fail with a non-empty error.
  EXPECT_FALSE(SpokenWords(*m_engine, U16("<voice>a</spell>"), kSpeakIsXml, words, error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace vqtts
