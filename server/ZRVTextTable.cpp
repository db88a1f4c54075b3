/*
 * Prints rows as aligned columns. A first pass escapes every cell and records each column's widest
 * escaped cell. A second pass pads every cell but each row's last to that width, so the escapes
 * line up.
 */
#include "ZRVTextTable.h"

#include "ZRVCommon.h"

#include <algorithm>

void PrintTable(QTextStream& aOut, const QList<QStringList>& aRows) {
    QList<QStringList> shown;
    QList<qsizetype> widths;
    for (const QStringList& row : aRows) {
        QStringList& cells = shown.emplace_back();
        for (qsizetype i = 0; i < row.size(); ++i) {
            cells << ShowControls(row[i]);
            if (widths.size() <= i)
                widths.append(0);
            widths[i] = std::max(widths[i], cells.last().size());
        }
    }
    for (const QStringList& row : shown) {
        QStringList cells;
        for (qsizetype i = 0; i < row.size(); ++i)
            cells << (i + 1 < row.size() ? row[i].leftJustified(widths[i]) : row[i]);
        aOut << cells.join(QStringLiteral("  ")) << Qt::endl;
    }
}
