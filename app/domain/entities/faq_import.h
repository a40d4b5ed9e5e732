#pragma once

#include "domain/entities/faq.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// One pasted line to import, with its verdict.
struct FaqImportRow {
    // 1-based number of the pasted line.
    int line = 0;
    QString question{};
    QString answer{};
    QStringList keywords{};
    std::optional<QString> category{};
    // Why it cannot be imported; none for a row that can.
    std::optional<QString> error{};

    bool operator==(const FaqImportRow&) const = default;
};

struct FaqImportPreview {
    // In line order; blank lines and a header line have none.
    std::vector<FaqImportRow> rows{};
    // Name of the separator found; "" for a blank text.
    QString separatorName{};

    std::vector<FaqImportRow> valid() const;
    std::vector<FaqImportRow> invalid() const;
    bool canImport() const;
    bool isEmpty() const { return rows.empty(); }

    bool operator==(const FaqImportPreview&) const = default;
};

// Spreadsheet text of the knowledge base, both ways. One entry per line: question, answer,
// keywords (split at ",") and category, separated by TAB, "|" or ";" (whichever most lines
// hold). There is no quoting.
class FaqImportParser {
public:
    FaqImportParser() = delete;

    // Never fails.
    static FaqImportPreview parse(const QString& texto);
    // A header line and one line per entry with exactly three TABs, ending in a line feed.
    static QString toSpreadsheetText(const std::vector<Faq>& entradas);
};
