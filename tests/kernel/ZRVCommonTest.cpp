/*
 * Unit tests that pin down the shared kernel helpers. They cover the case-insensitive name=value
 * string list and its lookup index, nested record views over such lists, strict text conversions
 * and date-time text forms. They also cover record and list serialisation to prefixed lines,
 * tariff packing, credit texts and control-character escaping. Most tests build a TStringList,
 * pass it to the code under test and compare the lines or values that come back. Two tests check
 * that a list long enough to be indexed answers exactly as a short, scanned one. The
 * format-settings test changes process-wide state and restores it.
 */
#include "ZRVCommon.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Adds each UTF-8 literal as one whole line, so a test can feed raw text, including lines without
// an equals sign or with several.
TStringList Lines(std::initializer_list<const char*> aLines) {
    TStringList L;
    for (const char* line : aLines)
        L.Add(QString::fromUtf8(line));
    return L;
}

// ----- string list

TEST(StringList, ValuesAreFoundWithoutRegardToCaseAndKeepEqualsSigns) {
    // The name is matched without regard to letter case, and the value is everything after the
    // first equals sign, so "-mode=full" stays part of it. A missing name gives an empty string,
    // not an error.
    const TStringList L = Lines({"Game_CommandLine=run.exe -mode=full", "game_gameid=5", "Game_GameID=6"});
    EXPECT_EQ(L.Values("GAME_COMMANDLINE"), "run.exe -mode=full");
    EXPECT_EQ(L.Values("Game_GameID"), "5"); // the first matching line wins
    EXPECT_EQ(L.Values("Missing"), "");
    EXPECT_EQ(L.Names(0), "Game_CommandLine");
}

TEST(StringList, LineWithoutEqualsHasNoValueAndIsNotFoundByName) {
    // A line with no equals sign has no name, so even its whole text does not find it; the named
    // line after it is still found.
    const TStringList L = Lines({"just a question", "A=1"});
    EXPECT_EQ(L.IndexOfName("just a question"), -1);
    EXPECT_EQ(L.Values("A"), "1");
}

// CR, LF and CRLF each end a line, and a break at the very end adds no line, so "\r\n" gives one
// empty line, not two. "\n\r" counts as two breaks, with an empty line between. Empty text gives
// no lines.
TEST(StringList, SetTextSplitsAtEveryKindOfLineBreak) {
    struct Case {
        const char* Text;
        QStringList Expected;
    } cases[] = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb\nc", {"a", "b", "c"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"\r\n", {""}},
        {"", {}},
        {"a\n\rb", {"a", "", "b"}},
    };
    for (const auto& c : cases) {
        TStringList L;
        L.SetText(QString::fromUtf8(c.Text));
        EXPECT_EQ(L.Lines(), c.Expected) << c.Text;
    }
}

TEST(StringList, TextEndsEveryLineWithCrLfAndReadsBack) {
    const TStringList L = Lines({"A=1", "", "B=x=y"});
    // Text writes CRLF after every line, the last included, so SetText of that text gives back the
    // same three lines, the empty one among them.
    EXPECT_EQ(L.Text(), "A=1\r\n\r\nB=x=y\r\n");
    TStringList back;
    back.SetText(L.Text());
    EXPECT_EQ(back, L);
}

TEST(StringList, SetValuesReplacesTheFirstMatchOrAppends) {
    TStringList L = Lines({"a=1", "A=2"});
    // "a=1" is matched without regard to case and rewritten whole with the name as given, "A=3";
    // the later "A=2" is untouched. The absent name "b" is appended at the end.
    L.SetValues("A", "3");
    L.SetValues("b", "4");
    EXPECT_EQ(L.Lines(), QStringList({"A=3", "A=2", "b=4"}));
}

TEST(StringList, CollectPrefixedCutsThePrefixWithoutRegardToCase) {
    const TStringList L = Lines({"UAt_Grp_GID=3", "uat_grp_GNm=x", "UAt_AID=1"});
    // Only lines whose name starts with "UAt_Grp_", in any case, are kept, and the prefix is cut
    // off; "UAt_AID" is dropped. With a prefix that no line carries, the result is empty.
    EXPECT_EQ(CollectPrefixed(L, "UAt_Grp_").Lines(), QStringList({"GID=3", "GNm=x"}));
    EXPECT_EQ(CollectPrefixed(L, "UAt_LUP_", "Mcn_").Lines(), QStringList());
}

// Long lists look names up through their index, short ones line by line: both find the same line.
TEST(StringList, LongListsFindTheLinesShortOnesFind) {
    // These characters fold onto other code points. The loop below only requires that the index
    // and the scan agree on every query, so the index must fold names exactly as the line-by-line
    // comparison does.
    const QString longS = QString(QChar(0x017F));             // folds to "s"
    const QString kelvin = QString(QChar(0x212A));            // folds to "k"
    const QString deseret = QString::fromUcs4(U"\U00010400"); // folds to U+10428
    const QString deseretSmall = QString::fromUcs4(U"\U00010428");
    // A lone high surrogate is not a character by itself. It is queried against itself and against
    // another lone surrogate, 0xD801, so both paths must treat unpaired halves alike.
    const QString lone = QString(QChar(0xD800));
    const QStringList lines = {"Mcn_MNm=1",
                               "mcn_mnm=2",
                               "Pseudo" + longS + "=3",
                               "Name" + kelvin + "=4",
                               "X" + deseret + "=5",
                               "Y" + lone + "=6",
                               "=7",
                               "Grp_" + QString(QChar(0xC9)) + "t=8",
                               "no equals sign"};
    const QStringList queries = {"MCN_MNM",
                                 "mcn_mnm",
                                 "PseudoS",
                                 "pseudos",
                                 "NameK",
                                 "namek",
                                 "X" + deseretSmall,
                                 "Y" + lone,
                                 "Y" + QString(QChar(0xD801)),
                                 "",
                                 "GRP_\u00e9T",
                                 "no equals sign",
                                 "Mcn_MNm=1",
                                 "Missing"};
    // The scanned list holds the nine lines as they are. The indexed one gets c_ScanLimit more Pad
    // lines after them, which takes it past the limit while the nine keep their positions.
    TStringList scanned{lines};
    QStringList padded = lines;
    for (int i = 0; i < TStringList::c_ScanLimit; ++i)
        padded << QStringLiteral("Pad%1=%1").arg(i);
    TStringList indexed{padded};
    for (const QString& query : queries) {
        // Misses must agree as well: "Missing", "no equals sign" and the whole line "Mcn_MNm=1"
        // used as a name.
        EXPECT_EQ(indexed.IndexOfName(query), scanned.IndexOfName(query)) << query.toStdString();
        EXPECT_EQ(indexed.Values(query), scanned.Values(query)) << query.toStdString();
    }
    // Some answers are also fixed outright: the first of the two Mcn lines wins, the long s
    // matches "S", and the deseret capital matches its small form.
    EXPECT_EQ(indexed.Values("mcn_MNM"), "1");
    EXPECT_EQ(indexed.Values("pseudoS"), "3");
    EXPECT_EQ(indexed.Values("X" + deseretSmall), "5");
    // The empty name finds "=7" at index 6. "Pad39" sits at 9 + 39 = 48 because nine lines precede
    // the padding, and the last Pad line sits at 9 + c_ScanLimit - 1.
    EXPECT_EQ(indexed.IndexOfName(QString()), 6);
    EXPECT_EQ(indexed.IndexOfName("Pad39"), 48);
    EXPECT_EQ(indexed.IndexOfName(QStringLiteral("Pad%1").arg(TStringList::c_ScanLimit - 1)),
              lines.size() + TStringList::c_ScanLimit - 1);
}

TEST(StringList, IndexFollowsEveryChange) {
    TStringList L;
    // Ten lines more than the limit keep the list on the indexed path until Clear, so every change
    // below must update the index.
    const int count = TStringList::c_ScanLimit + 10;
    for (int i = 0; i < count; ++i)
        L.Add(QStringLiteral("K%1").arg(i), QString::number(i));
    L.Add("k7", "late"); // a later line of a name already there is not found
    EXPECT_EQ(L.Values("K7"), "7");
    // Inserting at 0 shifts every line down by one, so the new "k7" becomes the first of its name
    // and K8 moves from index 8 to 9. Deleting it again restores the old first match.
    L.Insert(0, "k7=first");
    EXPECT_EQ(L.Values("K7"), "first");
    EXPECT_EQ(L.IndexOfName("K8"), 9);
    L.Delete(0);
    EXPECT_EQ(L.Values("K7"), "7");
    // The first K8 line, at index 8, is rewritten with the name spelled as passed.
    L.SetValues("k8", "eight");
    EXPECT_EQ(L[8], "k8=eight");
    EXPECT_EQ(L.Values("K8"), "eight");
    // The list has count + 1 lines, the late k7 included, so appending it to itself doubles that.
    // The copies must not take over: the last K name still resolves to its first position, count -
    // 1.
    L.AddStrings(L);
    EXPECT_EQ(L.Count(), 2 * (count + 1));
    EXPECT_EQ(L.IndexOfName(QStringLiteral("K%1").arg(count - 1)), count - 1);
    // After Clear no stale index entry may be found, and the text of an empty list is empty,
    // without a lone line break.
    L.Clear();
    EXPECT_EQ(L.IndexOfName("K1"), -1);
    EXPECT_EQ(L.Text(), "");
}

TEST(StringList, TextOfALoadedBufferIsTheBuffer) {
    // Line gives one line without its break. Loading CRLF text and reading Text back gives the
    // identical string, and Add appends the new line with its own CRLF.
    const QString text = QStringLiteral("A=1\r\nB=2\r\n");
    TStringList L;
    L.SetText(text);
    EXPECT_EQ(L.Line(1), u"B=2");
    EXPECT_EQ(L.Text(), text);
    L.SetText("A=1\nB=2"); // other line breaks are written in the buffer form
    EXPECT_EQ(L.Text(), text);
    L.Add("C", "3");
    EXPECT_EQ(L.Text(), text + "C=3\r\n");
}

// A nested record reads the first line of each key, without regard to case, whether the list is
// scanned or indexed and whether its lines lie among few or many.
TEST(RecordLines, NestedRecordReadsTheFirstLineOfEachKeyInShortAndLongLists) {
    // Adds aCount filler lines, each named aName followed by its number.
    const auto pad = [](TStringList& L, int aCount, const char* aName) {
        for (int i = 0; i < aCount; ++i)
            L.Add(QStringLiteral("%1%2").arg(QLatin1String(aName)).arg(i), QString::number(i));
    };
    // Before puts filler ahead of the record and Inside puts filler between its lines. The last
    // three cases make the list longer than the scan limit, since "Pad39" above shows that limit
    // is at least 40.
    struct Case {
        int Before; // lines of others before the record
        int Inside; // lines of others among the record's
    };
    for (const Case c : {Case{0, 0}, Case{0, 20}, Case{TStringList::c_ScanLimit, 0},
                         Case{TStringList::c_ScanLimit, 10}, Case{0, TStringList::c_ScanLimit}}) {
        TStringList L;
        // The "UTt_LUX" filler shares "UTt_LU" with the record's prefix but not "UTt_LUP_", so it
        // must not be taken into the record.
        pad(L, c.Before, "UTt_LUX");
        L.Add("UTt_MNm", "ticket's own");
        L.Add("utt_lup_MNm", "first");
        L.Add("UTt_LUP_MID", "7");
        pad(L, c.Inside, "UTt_Pad");
        L.Add("UTT_LUP_MNM", "second");
        L.Add("UTt_LUP_mnm", "third");
        L.Add("UTt_Cod", "after");
        // Nested takes the lines named with "UTt_LUP_" in any case and reads them under "Mcn_"
        // instead, so "utt_lup_MNm" answers to "Mcn_MNm".
        const TZRVRecordLines machine = TZRVRecordLines(L).Nested(u"UTt_LUP_", QStringLiteral("Mcn_"));
        const std::string where = std::to_string(c.Before) + "/" + std::to_string(c.Inside);
        // With Before = 0 and Inside = 0 the lines are 0 UTt_MNm, 1 utt_lup_MNm, 2 UTt_LUP_MID, 3
        // UTT_LUP_MNM, 4 UTt_LUP_mnm and 5 UTt_Cod. FirstLine is 1, and EndLine is 5, one past the
        // last nested line, which equals Count() - 1 in every case.
        EXPECT_EQ(machine.FirstLine(), c.Before + 1) << where;
        EXPECT_EQ(machine.EndLine(), L.Count() - 1) << where;
        // Three lines carry MNm in different cases and the record answers with the first of them.
        // "MCN_mid" is also found without regard to case.
        EXPECT_EQ(machine.Value(u"Mcn_MNm"), u"first") << where;
        EXPECT_EQ(machine.Value(u"MCN_mid"), u"7") << where;
        // "UTt_Cod" lacks the nested prefix, so its key gives a null view, not an empty one.
        EXPECT_TRUE(machine.Value(u"Mcn_Cod").isNull()) << where;
        EXPECT_TRUE(machine.Value(u"Grp_MNm").isNull()) << where; // not a key of the machine
        EXPECT_TRUE(TZRVRecordLines(L).Nested(u"UTt_Grp_", QStringLiteral("Grp_")).IsEmpty()) << where;
    }
}

// A reader that asks for the keys in any order, again, or in another letter case gets from one
// record the value of the first line of each name, as a search of every line would find it: over
// lists with repeated names, names beyond ASCII that fold onto ASCII ones, short names, lines
// without a name, and the seed messages of the fuzzers.
TEST(RecordLines, KeysAskedInAnyOrderGetTheFirstLineOfTheirName) {
    // The reference lookup takes the first line, from the top, whose text before its first equals
    // sign matches the key by SameText. It returns the value after that sign, or a null string
    // when no line matches.
    const auto firstValue = [](const TStringList& L, QStringView aKey) {
        for (int i = 0; i < L.Count(); ++i)
            if (const qsizetype eq = L.Line(i).indexOf(u'='); eq >= 0 && SameText(L.Line(i).first(eq), aKey))
                return L.Line(i).sliced(eq + 1).toString();
        return QString();
    };
    // These lists repeat names in other cases and include a line without a name and one with an
    // empty name. They also pair the Kelvin sign with ASCII K, mix the case of accented letters
    // and give "Games_0Game_GameID" twice.
    std::vector<TStringList> lists = {
        Lines({"UTt_PFg=-1", "UTt_Ave=0", "utt_pfg=second", "UTt_TID=5", "UTT_TID=6", "UTt_Ave=third"}),
        Lines({"A=1", "a=2", "Ab=3", "AB=4", "no name here", "=empty name", "Ab=5", "A=6"}),
        Lines({"Game_\u212Aey=kelvin", "Game_key=ascii", "Game_KEY=upper", "Game_\u00C9t\u00E9=1",
               "game_\u00E9t\u00C9=2"}),
        Lines({"Games_0Game_GameID=1", "Games_1Game_GameID=2", "Games_0Game_GameID=3",
               "Games_0Game_GameName=x"}),
    };
    // Each seed file of the two fuzzing corpora is read as Latin-1, so any bytes at all become
    // some list of lines.
    for (const char* folder : {"fuzz_records", "fuzz_string_list"}) {
        const QDir corpus(QStringLiteral(ZRV_FUZZ_CORPUS "/") + QLatin1String(folder));
        for (const QFileInfo& seed : corpus.entryInfoList(QDir::Files)) {
            QFile file(seed.filePath());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << seed.filePath().toStdString();
            lists.emplace_back().SetText(QString::fromLatin1(file.readAll()));
        }
    }
    // Four lists are built by hand, so this check needs at least seventeen seeds. A wrong or empty
    // corpus path fails here rather than passing on too little data.
    ASSERT_GT(lists.size(), 20u); // the seeds were read
    for (const TStringList& L : lists) {
        QStringList names;
        for (int i = 0; i < L.Count(); ++i)
            names.append(L.Names(i));
        // The keys are asked in several orders: as the lines stand, reversed, each twice in a row,
        // with letter case flipped, and the whole list twice followed by a name no line has.
        QStringList reversed(names.rbegin(), names.rend());
        QStringList twice;
        QStringList otherCase;
        for (const QString& name : names) {
            twice << name << name;
            // An all-lowercase name is asked in upper case and any other name in lower case.
            otherCase << (name.isLower() ? name.toUpper() : name.toLower());
        }
        for (const QStringList& keys :
             {names, reversed, twice, otherCase, names + names + QStringList{"Missing"}}) {
            // A fresh record is built for each key order, so each order starts from an unused
            // record.
            const TZRVRecordLines record(L);
            for (const QString& key : keys) {
                const QStringView value = record.Value(key);
                const QString expected = firstValue(L, key);
                EXPECT_EQ(value.toString(), expected)
                    << key.toStdString() << " in " << L.Text().left(200).toStdString();
                // Nullness must match the reference as well as the text, so a missing key stays
                // distinguishable from a present one just as the plain search makes it.
                EXPECT_EQ(value.isNull(), expected.isNull()) << key.toStdString();
            }
        }
    }
}

// ----- conversions

TEST(Conversions, IntegersAreStrictSigned32Bit) {
    // StrToInt takes a whole decimal text in the signed 32-bit range, both ends included.
    EXPECT_EQ(StrToInt("0"), 0);
    EXPECT_EQ(StrToInt("-12"), -12);
    EXPECT_EQ(StrToInt("2147483647"), 2147483647);
    EXPECT_EQ(StrToInt("-2147483648"), int(-2147483648LL));
    // Leading zeros, a sign on zero and an explicit plus are all accepted.
    const std::pair<const char*, int> plain[] = {{"007", 7},
                                                 {"-0", 0},
                                                 {"+5", 5},
                                                 {"123456789", 123456789},
                                                 {"-99999999", -99999999},
                                                 {"1234567890", 1234567890}};
    for (const auto& [text, value] : plain)
        EXPECT_EQ(StrToInt(text), value) << text;
    // Each of these throws: empty text, a sign alone, 2147483648 one past the top, trailing
    // letters, surrounding spaces, hex, fractions, and doubled or misplaced signs.
    for (const char* bad : {"", "-", "+", "2147483648", "12a", " 1", "1 ", "0x10", "1.5", "--1", "-+1", "1-"})
        EXPECT_THROW(StrToInt(bad), EConvertError) << bad;
}

TEST(Conversions, UnsignedValuesAbove2147483647AreWrittenButNotReadBack) {
    // IntToStr writes the full unsigned value, but StrToUInt accepts only 0 to 2147483647. So
    // 2147483648 cannot be read back, and "-1" is refused rather than wrapped.
    const QString written = IntToStr(uint32_t(2147483648u));
    EXPECT_EQ(written, "2147483648");
    EXPECT_THROW(StrToUInt(written), EConvertError);
    EXPECT_EQ(StrToUInt("2147483647"), 2147483647u);
    EXPECT_THROW(StrToUInt("-1"), EConvertError);
}

TEST(Conversions, Booleans) {
    // True is written as "-1". Reading accepts integers such as -1, 0 and 2, where nonzero means
    // true, and the words true and false in any case.
    EXPECT_EQ(BoolToStr(true), "-1");
    EXPECT_EQ(BoolToStr(false), "0");
    struct Case {
        const char* Text;
        bool Value;
    } good[] = {{"-1", true}, {"0", false}, {"2", true}, {"True", true}, {"false", false}, {"TRUE", true}};
    for (const auto& c : good)
        EXPECT_EQ(StrToBool(c.Text), c.Value) << c.Text;
    for (const char* bad : {"", "yes", "1x", "nan", " 1"})
        EXPECT_THROW(StrToBool(bad), EConvertError) << bad;
}

TEST(Conversions, ErrorMessageNamesTheText) {
    try {
        // The message quotes the rejected text. FAIL is reached only when nothing is thrown.
        StrToInt("abc");
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'abc' is not a valid integer value");
    }
}

// ----- date-times

TEST(DateTime, TextFormAndRoundTrip) {
    // Day 0 is 30/12/1899. Dates are written zero-padded as day/month/year, with a time part only
    // when the time is not midnight, and reading accepts unpadded fields such as "1/2/2020
    // 3:04:05".
    EXPECT_EQ(DateTimeToStr(0), "30/12/1899");
    EXPECT_EQ(DateTimeToStr(EncodeDateTime(2011, 7, 20, 14, 5, 9)), "20/07/2011 14:05:09");
    EXPECT_EQ(DateTimeToStr(EncodeDate(2011, 7, 20)), "20/07/2011"); // midnight: no time part
    EXPECT_DOUBLE_EQ(StrToDateTime("30/12/1899"), 0);
    EXPECT_DOUBLE_EQ(StrToDateTime("20/07/2011"), EncodeDate(2011, 7, 20));
    const TDateTime t = EncodeDateTime(2011, 7, 20, 14, 5, 9);
    EXPECT_NEAR(StrToDateTime(DateTimeToStr(t)), t, 1e-9);
    EXPECT_NEAR(StrToDateTime("1/2/2020 3:04:05"), EncodeDateTime(2020, 2, 1, 3, 4, 5), 1e-9);
}

TEST(DateTime, DatesBeforeTheBaseKeepTheirTimeOfDay) {
    // Noon on 29/12/1899 is -1.5. The whole part, -1, is the day before the base, and the fraction
    // .5 still means noon although the value is negative, so the text shows 12:00:00 and reads
    // back unchanged.
    const TDateTime t = EncodeDateTime(1899, 12, 29, 12, 0, 0);
    EXPECT_DOUBLE_EQ(t, -1.5);
    EXPECT_EQ(DateTimeToStr(t), "29/12/1899 12:00:00");
    EXPECT_DOUBLE_EQ(StrToDateTime(DateTimeToStr(t)), t);
}

TEST(DateTime, MalformedTextsRaise) {
    // A day or hour out of range, a word, or junk after a valid date each throws rather than
    // giving a partial value.
    for (const char* bad : {"", "32/01/2011", "20/07/2011 25:00:00", "yesterday", "20/07/2011 x"})
        EXPECT_THROW(StrToDateTime(bad), EConvertError) << bad;
}

TEST(DateTime, DayOfTheWeekStartsOnMonday) {
    // 18/07/2011 is a Monday and numbered 1, so Sunday 24/07/2011 is 7. HourOf drops the minutes,
    // so 17:59 gives 17.
    EXPECT_EQ(DayOfTheWeek(EncodeDate(2011, 7, 18)), 1); // a Monday
    EXPECT_EQ(DayOfTheWeek(EncodeDate(2011, 7, 24)), 7);
    EXPECT_EQ(HourOf(EncodeDateTime(2011, 7, 24, 17, 59, 0)), 17);
}

TEST(DateTime, RegionalFormatIsProcessWide) {
    // The settings are shared by the whole process, so the saved ones are put back for later
    // tests. EXPECT, unlike ASSERT, lets the restore run even when a check fails.
    const TZRVFormatSettings saved = FormatSettings();
    SetFormatSettings({"yyyy-MM-dd", "HH:mm:ss"});
    EXPECT_EQ(DateTimeToStr(EncodeDateTime(2011, 7, 20, 1, 2, 3)), "2011-07-20 01:02:03");
    EXPECT_DOUBLE_EQ(StrToDateTime("2011-07-20"), EncodeDate(2011, 7, 20));
    SetFormatSettings(saved);
}

// ----- shared records and lists

std::unique_ptr<TZRVGame> MakeGame(uint32_t aID, const QString& aName) {
    // The command line contains an equals sign, so saving and loading must keep the value whole.
    auto g = std::make_unique<TZRVGame>();
    g->SetGameID(aID);
    g->SetGameName(aName);
    g->SetCommandLine("run.exe -mode=full");
    return g;
}

TEST(Records, GameRoundTripKeepsValuesWithEqualsSigns) {
    TZRVGame g;
    g.Copy(MakeGame(12, "Chess").get());
    // Saving writes every field in a fixed order under "Game_", including the empty Description as
    // "Game_Description=".
    const TStringList L = g.SaveToStringList();
    EXPECT_EQ(L.Lines(), QStringList({"Game_GameID=12", "Game_GameName=Chess",
                                      "Game_Description=", "Game_CommandLine=run.exe -mode=full"}));
    TZRVGame back;
    back.LoadFromStringList(L);
    EXPECT_EQ(back.GameID(), 12u);
    EXPECT_EQ(back.CommandLine(), "run.exe -mode=full");
}

TEST(Records, EmptyListLeavesTheRecordAsItIs) {
    TZRVGame g;
    g.SetGameID(7);
    // An empty list has none of the record's lines, and the existing ID stays rather than being
    // reset.
    g.LoadFromStringList(TStringList());
    EXPECT_EQ(g.GameID(), 7u);
}

TEST(Records, ConversionErrorLeavesLaterFieldsCleared) {
    TZRVApplication a;
    a.SetApplicationName("old");
    // The ID "x" fails to convert, and the name, which was "old", ends up empty: it is neither
    // kept nor set to "new".
    EXPECT_THROW(
        a.LoadFromStringList(Lines({"Application_ApplicationID=x", "Application_ApplicationName=new"})),
        EConvertError);
    EXPECT_EQ(a.ApplicationName(), "");
}

TEST(Records, GroupAuthorisationNestsItsAuthorisation) {
    TZRVGroupAuthorisation ga;
    ga.SetGroupID(4);
    ga.SetValue(true);
    ga.Authorisation()->SetAuthorisationID(3);
    ga.Authorisation()->SetAuthorisationName("Print");
    // The authorisation's lines follow the outer ones with "Authorisation_" added after the outer
    // prefix. A true Value is written as "-1", and an empty ValueEx still gets its line.
    const TStringList L = ga.SaveToStringList();
    EXPECT_EQ(L.Lines(), QStringList({"GroupAuthorisation_GroupID=4", "GroupAuthorisation_Value=-1",
                                      "GroupAuthorisation_ValueEx=",
                                      "GroupAuthorisation_Authorisation_AuthorisationID=3",
                                      "GroupAuthorisation_Authorisation_AuthorisationName=Print",
                                      "GroupAuthorisation_Authorisation_Description="}));
    TZRVGroupAuthorisation back;
    back.LoadFromStringList(L);
    EXPECT_EQ(back.GroupID(), 4u);
    EXPECT_TRUE(back.Value());
    EXPECT_EQ(back.Authorisation()->AuthorisationID(), 3u);
    EXPECT_EQ(back.Authorisation()->AuthorisationName(), "Print");
}

TEST(Lists, TwelveGamesReadBackDespiteThePrefixTrap) {
    TZRVGames games;
    games.SetOwnerID(9);
    for (uint32_t i = 0; i < 12; ++i)
        games.Add(MakeGame(100 + i, QStringLiteral("G%1").arg(i)));
    const TStringList L = games.SaveToStringList();
    // OwnerID and Count come before the items, whose lines carry "Games_", the index and then the
    // item's own "Game_" prefix.
    EXPECT_EQ(L[0], "Games_OwnerID=9");
    EXPECT_EQ(L[1], "Games_Count=12");
    EXPECT_EQ(L[2], "Games_0Game_GameID=100");
    TZRVGames back;
    back.LoadFromStringList(L);
    ASSERT_EQ(back.Count(), 12);
    EXPECT_EQ(back.OwnerID(), 9u);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(back.Games(i)->GameID(), 100u + i);
        EXPECT_EQ(back.Games(i)->GameName(), QStringLiteral("G%1").arg(i));
    }
}

TEST(Lists, CountZeroEmptiesButNoLinesLeaveAsIs) {
    TZRVGames games;
    games.Add(MakeGame(1, "a"));
    // With no lines at all, the item stays. A present Count of 0 then empties the list, and the
    // "Games_0" line past that count is ignored.
    games.LoadFromStringList(TStringList());
    EXPECT_EQ(games.Count(), 1);
    games.LoadFromStringList(Lines({"Games_OwnerID=0", "Games_Count=0", "Games_0Game_GameID=5"}));
    EXPECT_EQ(games.Count(), 0);
}

TEST(Lists, ItemWithoutLinesIsCreatedEmpty) {
    TZRVApplications apps;
    // Count is 2 but only item 1 has lines; item 0 is still created, with default fields.
    apps.LoadFromStringList(Lines(
        {"Applications_OwnerID=1", "Applications_Count=2", "Applications_1Application_ApplicationID=8"}));
    ASSERT_EQ(apps.Count(), 2);
    EXPECT_EQ(apps.Applications(0)->ApplicationID(), 0u);
    EXPECT_EQ(apps.Applications(1)->ApplicationID(), 8u);
}

TEST(Lists, HugeOrNegativeCountIsRefusedWithoutAllocating) {
    TZRVGames games;
    // A count of a million and a negative count both throw, and the list stays empty each time.
    EXPECT_THROW(games.LoadFromStringList(Lines({"Games_OwnerID=0", "Games_Count=1000000"})), EConvertError);
    EXPECT_EQ(games.Count(), 0);
    EXPECT_THROW(
        games.LoadFromStringList(Lines({"Games_OwnerID=0", "Games_Count=-1", "Games_0Game_GameID=5"})),
        EConvertError);
    EXPECT_EQ(games.Count(), 0);
    EXPECT_THROW(games.LoadFromStringList(Lines({"Games_OwnerID=0"})), EConvertError); // missing count
}

TEST(Lists, EachLineGoesToTheItemItsIndexNames) {
    struct Case {
        QStringList Lines;
        QList<uint32_t> Expected; // the items' IDs
    } cases[] = {
        // An index with a leading zero, or past the count, is no item's.
        {{"Games_OwnerID=1", "Games_Count=2", "Games_01Game_GameID=5", "Games_2Game_GameID=9",
          "Games_1Game_GameID=7"},
         {0, 7}},
        // The longer index "10" has lines, the shorter "1" none: its item is empty, not an error.
        {{"Games_OwnerID=1", "Games_Count=11", "Games_2Game_GameID=2", "Games_3Game_GameID=3",
          "Games_4Game_GameID=4", "Games_5Game_GameID=5", "Games_6Game_GameID=6", "Games_7Game_GameID=7",
          "Games_8Game_GameID=8", "Games_9Game_GameID=9", "Games_10Game_GameID=10"},
         {0, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        // Lines are found without regard to case, the first of a name wins.
        {{"games_ownerid=1", "games_count=1", "GAMES_0game_gameid=3", "Games_0Game_GameID=4"}, {3}},
    };
    // Each case loads into a fresh list and compares the item IDs in order; an item without lines
    // reads 0.
    for (const auto& c : cases) {
        TZRVGames games;
        games.LoadFromStringList(TStringList(c.Lines));
        QList<uint32_t> ids;
        for (int i = 0; i < games.Count(); ++i)
            ids << games.Games(i)->GameID();
        EXPECT_EQ(ids, c.Expected) << c.Lines.join(' ').toStdString();
    }
}

TEST(Lists, CountIsCappedAtASaneSize) {
    // Exactly c_MaxCount items load in full, the last one's ID being count; one more is refused.
    for (const int count : {TZRVGames::c_MaxCount, TZRVGames::c_MaxCount + 1}) {
        TStringList L;
        L.Add("Games_OwnerID", "1");
        L.Add("Games_Count", QString::number(count));
        for (int i = 0; i < count; ++i)
            L.Add(QStringLiteral("Games_%1Game_GameID").arg(i), QString::number(i + 1));
        TZRVGames games;
        if (count > TZRVGames::c_MaxCount) {
            EXPECT_THROW(games.LoadFromStringList(L), EConvertError);
            continue;
        }
        games.LoadFromStringList(L);
        ASSERT_EQ(games.Count(), count);
        EXPECT_EQ(games.Games(count - 1)->GameID(), uint32_t(count));
    }
}

TEST(Lists, RemoveAndSetKeepOrder) {
    TZRVGames games;
    // Add refuses a null item with -1 and otherwise returns the new item's index. Remove returns
    // false for an index out of range, and removing 0 shifts IDs 2 and 3 to slots 0 and 1.
    EXPECT_EQ(games.Add(nullptr), -1);
    for (uint32_t i = 1; i <= 3; ++i)
        EXPECT_EQ(games.Add(MakeGame(i, "g")), int(i - 1));
    EXPECT_FALSE(games.Remove(5));
    EXPECT_TRUE(games.Remove(0));
    ASSERT_EQ(games.Count(), 2);
    EXPECT_EQ(games.Games(0)->GameID(), 2u);
    EXPECT_EQ(games.Games(1)->GameID(), 3u);
    EXPECT_EQ(games.Games(2), nullptr);
    games.SetItem(0, nullptr); // an emptied slot closes up
    ASSERT_EQ(games.Count(), 1);
    EXPECT_EQ(games.Games(0)->GameID(), 3u);
    // SetItem with an item replaces the one in that slot. Clear then drops all items and also
    // resets OwnerID to 0.
    games.SetItem(0, MakeGame(9, "n"));
    EXPECT_EQ(games.Games(0)->GameID(), 9u);
    games.Clear();
    EXPECT_EQ(games.Count(), 0);
    EXPECT_EQ(games.OwnerID(), 0u);
}

TEST(Lists, GroupAuthorisationsWriteGroupIDAndExistsFindsFirst) {
    // This list writes a GroupID line first instead of an OwnerID.
    TZRVGroupAuthorisations list;
    list.SetGroupID(2);
    auto ga = std::make_unique<TZRVGroupAuthorisation>();
    ga->Authorisation()->SetAuthorisationID(3);
    list.Add(std::move(ga));
    const TStringList L = list.SaveToStringList();
    EXPECT_EQ(L[0], "GroupAuthorisations_GroupID=2");
    EXPECT_EQ(L.Values("GroupAuthorisations_0GroupAuthorisation_Authorisation_AuthorisationID"), "3");
    TZRVGroupAuthorisations back;
    back.LoadFromStringList(L);
    EXPECT_EQ(back.GroupID(), 2u);
    EXPECT_EQ(back.GroupAuthorisations(0)->Authorisation()->AuthorisationID(), 3u);

    // Exists gives the stored item with that ID, or nullptr when there is none. This list's lines
    // start with Count, with no owner line before it.
    TZRVAuthorisations auths;
    EXPECT_EQ(auths.Exists(3), nullptr);
    auto a = std::make_unique<TZRVAuthorisation>();
    a->SetAuthorisationID(3);
    TZRVAuthorisation* added = a.get();
    auths.Add(std::move(a));
    EXPECT_EQ(auths.Exists(3), added);
    EXPECT_EQ(auths.SaveToStringList()[0], "Authorisations_Count=1");
}

// ----- tariff data

TEST(Tariff, PackedHourFormulas) {
    // The start and end days and hours are packed into one integer. A fresh formula packs to 257,
    // and DecodeValue turns 48897 back into the four fields set above.
    TZRVHourFormulaData f;
    EXPECT_EQ(f.GetValue(), 257);
    f.SetStartDay(1);
    f.SetStartHour(0);
    f.SetEndDay(7);
    f.SetEndHour(23);
    EXPECT_EQ(f.GetValue(), 48897);
    int16_t sd, sh, ed, eh;
    EXPECT_TRUE(TZRVHourFormulaData::DecodeValue(48897, sd, sh, ed, eh));
    EXPECT_EQ(sd, 1);
    EXPECT_EQ(sh, 0);
    EXPECT_EQ(ed, 7);
    EXPECT_EQ(eh, 23);
}

TEST(Tariff, WindowBoundsAreInclusiveWithoutWrapping) {
    TZRVHourFormulaData f; // Monday 8 h to Friday 17 h
    f.SetStartDay(1);
    f.SetStartHour(8);
    f.SetEndDay(5);
    f.SetEndHour(17);
    // Contains is given a day and a whole hour, so end hour 17 covers 17:59, while 18 on Friday
    // and any hour on Saturday fall outside.
    const int32_t v = f.GetValue();
    EXPECT_TRUE(TZRVHourFormulaData::Contains(v, 3, 17));  // Wednesday 17:59
    EXPECT_FALSE(TZRVHourFormulaData::Contains(v, 5, 18)); // Friday 18:00
    EXPECT_FALSE(TZRVHourFormulaData::Contains(v, 6, 10)); // Saturday 10:00
}

TEST(Tariff, CreditTexts) {
    // A credit is a count of seconds: 3725 = 3600 + 120 + 5 gives "01h02m05s". Hours take at least
    // two digits and may take more, so 360000 becomes "100h00m00s".
    TZRVCreditUtilities u;
    QString text;
    EXPECT_TRUE(u.CreditValueToStr(text, 3725));
    EXPECT_EQ(text, "01h02m05s");
    EXPECT_TRUE(u.CreditValueToStr(text, 360000));
    EXPECT_EQ(text, "100h00m00s");
    uint32_t value = 0;
    // Reading accepts upper-case letters and unpadded fields, so 1h5m7s is 3600 + 300 + 7 = 3907.
    // "90m" throws, and 9999999 hours, about 3.6e10 seconds, is past the 32-bit maximum.
    EXPECT_TRUE(u.StrToCreditValue("01H30M00S", value));
    EXPECT_EQ(value, 5400u);
    EXPECT_TRUE(u.StrToCreditValue("1h5m7s", value));
    EXPECT_EQ(value, 3907u);
    EXPECT_THROW(u.StrToCreditValue("90m", value), EConvertError);
    EXPECT_THROW(u.StrToCreditValue("9999999h0m0s", value), EConvertError); // beyond 32 bits

    // The credit text and the cost are joined by " - ". Decoding splits them back and returns
    // false when the cost is not a number.
    EXPECT_TRUE(u.EncodeCreditCostStr(text, 5400, 500));
    EXPECT_EQ(text, "01h30m00s - 500");
    int32_t cost = 0;
    EXPECT_TRUE(u.DecodeCreditCostStr(text, value, cost));
    EXPECT_EQ(value, 5400u);
    EXPECT_EQ(cost, 500);
    EXPECT_FALSE(u.DecodeCreditCostStr("01h30m00s - abc", value, cost));
}

TEST(Tariff, CustomFormatIsUsedForWritingAndDisablesReading) {
    TZRVCreditUtilities u;
    // A printf-style format replaces the built-in h/m/s form for writing, so 3725 becomes
    // "1:02:05". While it is set, both readers return false.
    u.SetcFormat("%d:%.2d:%.2d");
    QString text;
    EXPECT_TRUE(u.CreditValueToStr(text, 3725));
    EXPECT_EQ(text, "1:02:05");
    uint32_t value = 0;
    int32_t cost = 0;
    EXPECT_FALSE(u.StrToCreditValue("01h30m00s", value));
    EXPECT_FALSE(u.DecodeCreditCostStr("01h30m00s - 5", value, cost));
    u.SetcFormat("%s%n%u%u%u%u"); // nothing outside %d and %u is ever formatted
    EXPECT_FALSE(u.CreditValueToStr(text, 1));
    EXPECT_FALSE(u.EncodeCreditCostStr(text, 1, 2));
    // A refused format returns false and leaves the output text empty.
    EXPECT_EQ(text, "");
}

TEST(Tariff, TarificationOwnsItsCredits) {
    TZRVTarification t;
    // AddCredit refuses null with -1 and returns the index of an accepted credit, and Credits past
    // the last index gives nullptr. Clear drops both the credits and the hour formula.
    EXPECT_EQ(t.AddCredit(nullptr), -1);
    EXPECT_EQ(t.AddCredit(std::make_unique<TZRVCreditData>()), 0);
    EXPECT_EQ(t.Credits(t.Count()), nullptr);
    t.SetHourFormmula(std::make_unique<TZRVHourFormulaData>());
    t.Clear();
    EXPECT_EQ(t.Count(), 0);
    EXPECT_EQ(t.HourFormula(), nullptr);
}

TEST(Tariff, CreditDataSplitsIntoHoursMinutesSeconds) {
    TZRVCreditData c;
    // 3725 seconds split into 1 hour, 2 minutes and 5 seconds, the same parts the formatted text
    // shows.
    c.SetCreditValue(3725);
    EXPECT_EQ(c.GetHours(), 1u);
    EXPECT_EQ(c.GetMinutes(), 2u);
    EXPECT_EQ(c.GetSeconds(), 5u);
    EXPECT_EQ(c.GetCreditFormatted(), "01h02m05s");
}

} // namespace

namespace {
// Date helpers work while other files' statics are being set up.
const QString c_StaticDate = DateTimeToStr(EncodeDate(2011, 7, 20));
TEST(DateTime, WorksDuringStaticInitialisation) {
    // The value is fixed while this file's statics are set up, before any test runs, so it uses
    // the default settings and not any that a test set.
    EXPECT_EQ(c_StaticDate, "20/07/2011");
}
TEST(ShowControls, ControlCharactersAreShownEscapedAndTheRestUnchanged) {
    const struct {
        QString Text;
        QString Shown;
    } cases[] = {
        {"Café à l'étage — PC 01", "Café à l'étage — PC 01"},
        {"PC\x1b[2J\x1b]0;title\x07", "PC\\x1b[2J\\x1b]0;title\\x07"},
        {"a\r\nb\tc", "a\\r\\nb\\x09c"},
        {QString("x") + QChar(0) + QChar(0x7f) + QChar(0x9b) + QChar(0x85) + QChar(0xa0) + "y",
         QString("x\\x00\\x7f\\x9b\\x85") + QChar(0xa0) + "y"},
        {"", ""},
    };
    // Each case checks the escaping. C0 controls, DEL and the C1 codes 0x85 and 0x9b are shown as
    // \x with two lowercase hex digits. CR and LF are shown as \r and \n, but tab as \x09. The
    // no-break space, accented letters and the dash pass unchanged, and empty text stays empty.
    for (const auto& c : cases)
        EXPECT_EQ(ShowControls(c.Text), c.Shown) << c.Shown.toStdString();
}

} // namespace
