#pragma once
// File work that must meet the permissions of the files it touches: root, whom they do not bind,
// runs it in a child process that has become an unprivileged user (nobody, 65534) for good; any
// other user runs it in this process. Such work reports what went wrong as text, since gtest's
// assertions do not reach across processes.

#include <QString>
#include <QStringList>

#include <functional>

namespace zrvtest {

// Makes aFolder and what it holds the unprivileged user's when this process runs as root, so that
// their owner's permissions are that user's; nothing otherwise. What went wrong, or nothing: the
// folders above aFolder must let others pass.
QString GiveToUnprivileged(const QString& aFolder);

// Runs aWork, as the unprivileged user when this process runs as root: in a forked child that only
// runs it and ends. The child does nothing else of this process (no test assertion, no event
// loop). Returns aWork's failure text (empty when it went as expected), what it raised, or why the
// child could not run it.
QString RunAsUnprivileged(const std::function<QString()>& aWork);

// The failures of a work that runs where gtest's assertions do not reach, as text.
class Failures {
public:
    // Notes aWhat as a failure unless aHolds.
    void Expect(bool aHolds, const QString& aWhat) {
        if (!aHolds)
            fFailed << aWhat;
    }
    // The failures noted, one a line; empty when there was none.
    QString Text() const { return fFailed.join(u'\n'); }

private:
    QStringList fFailed;
};

} // namespace zrvtest
