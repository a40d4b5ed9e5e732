/*
 * Pins down how free text becomes part of a request address: the two percent-encoders, the ordered
 * query of `Consulta`, the path that `Ruta` builds, and the checks for segments that do not
 * survive sending. Most tests are tables of inputs and exact results. What `Ruta` builds is also
 * handed on to those checks, and in one test to QUrl, so that builder and checks are held to the
 * same idea of a segment.
 */
#include "core/network/encoding.h"

#include "core/errors/api_exception.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace {

// In these rows the encoders differ in the space alone: "+" for a form, "%20" for RFC 3986. Both
// escape "*" and leave "~" bare. Other characters go out as their UTF-8 bytes, so "ñ" becomes
// %C3%B1.
TEST(EncodingTest, Encoders) {
    const struct {
        const char16_t* texto;
        const char* formulario;
        const char* rfc3986;
    } casos[] = {
        {u"foto de mayo ñ.jpg", "foto+de+mayo+%C3%B1.jpg", "foto%20de%20mayo%20%C3%B1.jpg"},
        {u"AZaz09", "AZaz09", "AZaz09"},
        {u"-._*~", "-._%2A~", "-._%2A~"},
        {u"a *b~", "a+%2Ab~", "a%20%2Ab~"},
        {u"a+b=c&d", "a%2Bb%3Dc%26d", "a%2Bb%3Dc%26d"},
        {u"/?#%[]@!$'(),;:", "%2F%3F%23%25%5B%5D%40%21%24%27%28%29%2C%3B%3A",
         "%2F%3F%23%25%5B%5D%40%21%24%27%28%29%2C%3B%3A"},
        {u"\t\n\"<>\\^`{|}", "%09%0A%22%3C%3E%5C%5E%60%7B%7C%7D",
         "%09%0A%22%3C%3E%5C%5E%60%7B%7C%7D"},
        {u"€ 😀", "%E2%82%AC+%F0%9F%98%80", "%E2%82%AC%20%F0%9F%98%80"},
        {u"", "", ""},
    };
    for (const auto& c : casos) {
        // The emoji is a surrogate pair here and must come out as one four-byte sequence, F0 9F 98
        // 80, not as two encoded halves.
        const QString texto = QString::fromUtf16(c.texto);
        EXPECT_EQ(codificarFormulario(texto), c.formulario) << texto.toStdString();
        EXPECT_EQ(codificarRfc3986(texto), c.rfc3986) << texto.toStdString();
    }
}

// Pairs keep the order in which they were added, and a repeated key such as "b" stays twice. An
// empty value keeps its "=", names are encoded like values, and "&=" as a value becomes %26%3D, so
// it cannot start another pair.
TEST(EncodingTest, ConsultaKeepsOrderAndEmptyValues) {
    Consulta consulta{{"b", "x y"}, {"a", "1"}};
    consulta.agregar("vacío", "").agregar("b", "&=");
    EXPECT_EQ(consulta.texto(), "b=x+y&a=1&vac%C3%ADo=&b=%26%3D");
    EXPECT_FALSE(consulta.vacia());
    EXPECT_TRUE(Consulta().vacia());
    EXPECT_EQ(Consulta().texto(), "");
}

// A slash, "?" or "#" inside a segment is encoded, so an id cannot add levels or open a query. A
// percent sign is encoded again: "%2E%2E" becomes %252E%252E and is no dot segment. The ids "."
// and ".." have their dots encoded and are still flagged.
TEST(EncodingTest, RutaKeepsEachSegmentWhole) {
    const struct {
        const char16_t* segmento;
        const char* ruta;
        bool dePunto;
    } casos[] = {
        {u"3f2a-11", "/api/admin/pacientes/3f2a-11/archivos", false},
        {u"a/b", "/api/admin/pacientes/a%2Fb/archivos", false},
        {u"?x=1#f", "/api/admin/pacientes/%3Fx%3D1%23f/archivos", false},
        {u"../..", "/api/admin/pacientes/..%2F../archivos", false},
        {u"v1.2", "/api/admin/pacientes/v1.2/archivos", false},
        {u"...", "/api/admin/pacientes/.../archivos", false},
        {u"100%", "/api/admin/pacientes/100%25/archivos", false},
        {u"%2E%2E", "/api/admin/pacientes/%252E%252E/archivos", false},
        {u"José Ñ", "/api/admin/pacientes/Jos%C3%A9%20%C3%91/archivos", false},
        {u"..", "/api/admin/pacientes/%2E%2E/archivos", true},
        {u".", "/api/admin/pacientes/%2E/archivos", true},
    };
    for (const auto& c : casos) {
        const QString segmento = QString::fromUtf16(c.segmento);
        SCOPED_TRACE(segmento.toStdString());
        const QString ruta =
            Ruta("/api/admin/pacientes").segmento(segmento).segmento(u"archivos").texto();
        EXPECT_EQ(ruta, c.ruta);
        EXPECT_EQ(tieneSegmentoDePunto(ruta), c.dePunto);
        if (c.dePunto) {
            continue;
        }
        // Resolved against a base the way requests are made, the segment still stands alone:
        // the path keeps its depth and its last segment, with no query or fragment split off.
        const QUrl url = QUrl("https://api.example.test/").resolved(QUrl(ruta));
        // Counted in the encoded form, where a slash inside the id is still %2F: for "a/b" the
        // five are those before api, admin, pacientes, a%2Fb and archivos.
        EXPECT_EQ(url.path(QUrl::FullyEncoded).count(u'/'), 5) << url.toString().toStdString();
        EXPECT_TRUE(url.path().endsWith(u"/archivos"));
        EXPECT_FALSE(url.hasQuery() || url.hasFragment());
    }
}

// An encoded dot counts in either letter case. Dots after "?" or "#" are outside the path, and
// "..%2F.." is one segment that is not a dot segment.
TEST(EncodingTest, TieneSegmentoDePunto) {
    const std::pair<const char*, bool> casos[] = {
        {"/api/admin/x", false}, {"/api/./x", true},        {"/api/../x", true},
        {"/api/%2e%2E/x", true}, {"/api/%2E", true},        {"..", true},
        {"/api/x?a=..", false},  {"/api/x#..", false},      {"/api/x/?/..", false},
        {"/api/.../x", false},   {"/api/..%2F../x", false}, {"", false},
    };
    for (const auto& [ruta, esperado] : casos) {
        EXPECT_EQ(tieneSegmentoDePunto(QString::fromUtf8(ruta)), esperado) << ruta;
    }
}

// Which segments Qt 6.4's network stack drops on sending, as found against a recording server:
// a dot and one more character of QUrl's decoded form. Names the first one, decoded.
TEST(EncodingTest, SegmentoQueLaRedCambia) {
    // A null second entry means that no segment is affected. The emoji takes two UTF-16 units, so
    // ".😀" is longer than a dot and one character; "a/.b" has its slash encoded and so starts with
    // "a".
    const std::pair<const char16_t*, const char16_t*> casos[] = {
        {u".a", u".a"},    {u".ñ", u".ñ"},     {u". ", u". "},   {u".€", u".€"},
        {u".-", u".-"},    {u"._", u"._"},     {u".~", u".~"},   {u".1", u".1"},
        {u".?", u".?"},    {u".#", u".#"},     {u".|", u".|"},   {u".", u"."},
        {u"..", u".."},    {u"..ñ", nullptr},  {u".%", nullptr}, {u"a.", nullptr},
        {u".ab", nullptr}, {u"...", nullptr},  {u".@", nullptr}, {u".+", nullptr},
        {u".😀", nullptr},  {u"a/.b", nullptr}, {u"x", nullptr},  {u"3f2a-11", nullptr},
    };
    for (const auto& [id, cambiado] : casos) {
        const QString segmento = QString::fromUtf16(id);
        SCOPED_TRACE(segmento.toStdString());
        const QString ruta =
            Ruta("/api/admin/comprobantes").segmento(segmento).segmento(u"numerar").texto();
        const std::optional<QString> esperado =
            cambiado ? std::optional(QString::fromUtf16(cambiado)) : std::nullopt;
        EXPECT_EQ(segmentoQueLaRedCambia(QUrl(QStringLiteral("https://api.example.test") + ruta)),
                  esperado);
    }
    // An empty segment (which `Ruta` refuses) the network keeps.
    EXPECT_EQ(segmentoQueLaRedCambia(QUrl(QStringLiteral("https://h/x//numerar"))), std::nullopt);
    // The first of two.
    EXPECT_EQ(segmentoQueLaRedCambia(QUrl(QStringLiteral("https://h/x/.b/y/.c/z"))),
              QStringLiteral(".b"));
}

TEST(EncodingTest, RutaBaseAndQuery) {
    EXPECT_EQ(Ruta("/api/admin/").segmento(u"x").texto(), "/api/admin/x");
    EXPECT_EQ(Ruta().segmento(u"x").segmento(u"y").texto(), "/x/y");
    EXPECT_EQ(Ruta("/api/admin/chats").texto(), "/api/admin/chats");

    // The same path is used twice: the second result shows no trace of the first query, and an
    // empty query adds no "?".
    const Ruta chats = Ruta("/api/admin/chats");
    EXPECT_EQ(chats.conConsulta(Consulta{{"q", "ana maría"}, {"page", "2"}}),
              "/api/admin/chats?q=ana+mar%C3%ADa&page=2");
    EXPECT_EQ(chats.conConsulta(Consulta()), "/api/admin/chats");
}

// A null QString and an empty one must both be refused, by an exception thrown from `segmento`
// itself.
TEST(EncodingTest, AnEmptySegmentIsRefused) {
    // "/api/admin/faqs/" may reach the whole list.
    for (const QString& vacio : {QString(), QStringLiteral("")}) {
        try {
            Ruta("/api/admin/faqs").segmento(vacio);
            ADD_FAILURE() << "went through";
        } catch (const ApiException& error) {
            EXPECT_EQ(error.message(), QString::fromUtf8(kFaltaElIdentificador));
            EXPECT_EQ(error.type(), ApiErrorType::unknown);
            // There is no status because the refusal comes from building the path, not from a
            // server's answer.
            EXPECT_EQ(error.statusCode(), std::nullopt);
        }
    }
}

}  // namespace
