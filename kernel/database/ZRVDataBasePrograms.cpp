/*
 * Stores applications and games, each identified by its name together with its command line. The
 * fill helpers turn a selected row into a record. The column builders give the same column list to
 * both insert and update. Name lookups go through KeyByColumns, which yields 0 unless exactly one
 * row matches. The two add methods differ on a duplicate: an application takes the existing key
 * into the record, while a game is left as it was.
 */
#include "ZRVDataBasePrograms.h"

#include "ZRVDataBaseRows.h"

using namespace Qt::StringLiterals;
using namespace ZRVRow;

namespace {

void FillApplication(const TZRVStatementRun& q, TZRVApplication& a) {
    a.SetApplicationID(UInt32(q, u"Application_ID"_s));
    a.SetApplicationName(Text(q, u"ApplicationName"_s));
    a.SetCommandLine(Text(q, u"CommandLine"_s));
}

void FillGame(const TZRVStatementRun& q, TZRVGame& g) {
    g.SetGameID(UInt32(q, u"Game_ID"_s));
    g.SetGameName(Text(q, u"GameName"_s));
    g.SetCommandLine(Text(q, u"CommandLine"_s));
    g.SetDescription(Text(q, u"Description"_s));
}

TColumns ApplicationColumns(const TZRVApplication& a) {
    return {{u"ApplicationName"_s, a.ApplicationName()}, {u"CommandLine"_s, a.CommandLine()}};
}

TColumns GameColumns(const TZRVGame& g) {
    return {{u"GameName"_s, g.GameName()},
            {u"CommandLine"_s, g.CommandLine()},
            {u"Description"_s, g.Description()}};
}

} // namespace

int TZRVDataBasePrograms::ApplicationExists(const QString& aName, const QString& aCommandLine) const {
    // Two matching rows read as no match, since SingleKey returns 0 for several.
    return fRows.KeyByColumns(ZRVSql::Applications,
                              {{u"ApplicationName"_s, aName}, {u"CommandLine"_s, aCommandLine}});
}

int TZRVDataBasePrograms::GameExists(const QString& aName, const QString& aCommandLine) const {
    return fRows.KeyByColumns(ZRVSql::Games, {{u"GameName"_s, aName}, {u"CommandLine"_s, aCommandLine}});
}

bool TZRVDataBasePrograms::ApplicationExists(uint32_t aID) const {
    return fRows.KeyExists(ZRVSql::Applications, aID);
}

bool TZRVDataBasePrograms::GameExists(uint32_t aID) const {
    return fRows.KeyExists(ZRVSql::Games, aID);
}

std::unique_ptr<TZRVApplication> TZRVDataBasePrograms::ReadApplication(uint32_t aID) const {
    return fRows.ReadByKey<TZRVApplication>(ZRVSql::Applications, aID, FillApplication);
}

std::unique_ptr<TZRVGame> TZRVDataBasePrograms::ReadGame(uint32_t aID) const {
    return fRows.ReadByKey<TZRVGame>(ZRVSql::Games, aID, FillGame);
}

bool TZRVDataBasePrograms::AddApplication(TZRVApplication* Application) const {
    if (!fRows.Open() || !Application || Application->ApplicationName().isEmpty() ||
        Application->CommandLine().isEmpty())
        return false;
    // E.g. an existing row with key 7 sets the record's ID to 7, and false is still returned.
    if (const int existing = ApplicationExists(Application->ApplicationName(), Application->CommandLine())) {
        Application->SetApplicationID(uint32_t(existing));
        return false;
    }
    // The record gets the key that InsertRow returns.
    Application->SetApplicationID(
        uint32_t(fRows.InsertRow(ZRVSql::Applications.Name, ApplicationColumns(*Application))));
    return true;
}

bool TZRVDataBasePrograms::AddGame(TZRVGame* Game) const {
    // An empty name or command line, or a duplicate pair, gives false; the game's ID is not
    // touched.
    if (!fRows.Open() || !Game || Game->GameName().isEmpty() || Game->CommandLine().isEmpty() ||
        GameExists(Game->GameName(), Game->CommandLine()) != 0)
        return false;
    Game->SetGameID(uint32_t(fRows.InsertRow(ZRVSql::Games.Name, GameColumns(*Game))));
    return true;
}

bool TZRVDataBasePrograms::UpdateApplication(TZRVApplication* Application) const {
    if (!fRows.Open() || !Application)
        return false;
    // Keyed by the record's ID; true when the update reports at least one changed row.
    return fRows.UpdateRows(ZRVSql::Applications.Name, ApplicationColumns(*Application),
                            {{ZRVSql::Applications.Key, Application->ApplicationID()}}) > 0;
}

bool TZRVDataBasePrograms::UpdateGame(TZRVGame* Game) const {
    if (!fRows.Open() || !Game)
        return false;
    // Same as UpdateApplication, with the game's three columns.
    return fRows.UpdateRows(ZRVSql::Games.Name, GameColumns(*Game), {{ZRVSql::Games.Key, Game->GameID()}}) >
           0;
}
