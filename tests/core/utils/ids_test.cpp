/*
 * Draws many ids from nuevoId() and checks their shape, that none repeats, and that the variant
 * digit varies.
 */
#include "core/utils/ids.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

TEST(IdsTest, NuevoIdIsALowerCaseVersion4Uuid) {
    const QRegularExpression forma(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    QSet<QString> vistos;
    QSet<QChar> variantes;
    for (int i = 0; i < 5000; ++i) {
        const QString id = nuevoId();
        ASSERT_TRUE(forma.match(id).hasMatch()) << id.toStdString();
        // Index 19 is the first digit of the fourth group: 8 + 4 + 4 digits and three hyphens come
        // before it.
        variantes.insert(id[19]);
        vistos.insert(id);
    }
    // The set drops duplicates, so a full count means no id came twice.
    EXPECT_EQ(vistos.size(), 5000);
    // All four variant digits show up: the bits around them are random.
    EXPECT_EQ(variantes, (QSet<QChar>{u'8', u'9', u'a', u'b'}));
}

}  // namespace
