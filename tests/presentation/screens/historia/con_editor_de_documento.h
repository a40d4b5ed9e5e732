#pragma once

// What the prescription and certificate editors' tests share: the editor's page opened over the
// window and awaited until it closes, looks at its fields and labels, and the files and bodies
// the server and the file dialogs hand it.

#include "core/utils/json.h"
#include "presentation/screens/historia/editor_de_documento.h"
#include "presentation/widgets/pagina_completa.h"

#include "con_sesion.h"
#include "en_pantalla.h"
#include "esperar.h"
#include "fake_server.h"
#include "selector_de_prueba.h"
#include "widgets.h"

#include <QBuffer>
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace documento_en_prueba {

// The server's answer holding `json`.
inline std::string data(const Json& json) {
    return Json{{"data", json}}.dump();
}

// An 8 × 8 white picture, as PNG.
inline QByteArray pngBlanco() {
    QImage imagen(8, 8, QImage::Format_RGB32);
    imagen.fill(Qt::white);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    imagen.save(&buffer, "PNG");
    return png;
}

// Files of a given size to pick, in a folder gone with the test.
struct ArchivosDePrueba {
    QString archivo(const QString& nombre, qint64 tamano) {
        QFile f(carpeta.filePath(nombre));
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(tamano, 'x'));
        return f.fileName();
    }

    QTemporaryDir carpeta;
};

// The server's answers to a signed copy's upload: a 409 that asks to confirm two warnings, then
// the copy kept as signed by `titular`.
inline std::vector<Respuesta> avisosYLuegoGuardada(const std::string& titular) {
    return {Respuesta{.status = 409,
                      .body = R"({"message":"Revisa.","errors":{"confirmar":"requerido",)"
                              R"("avisos":"La firma venció.\nOtro aviso."}})"},
            Respuesta{.body = R"({"data":{"titular":")" + titular + R"("}})"}};
}

// Offers `editor` a photo as a copy signed with FirmaEC, then a picture over the limit: each is
// refused in its message bar.
inline void subidasRechazadas(EditorDeDocumento* editor, SelectorDePrueba& selector,
                              ArchivosDePrueba& archivos) {
    selector.elegidos = {archivos.archivo(QStringLiteral("foto.jpg"), 100)};
    editor->subir(true);
    ASSERT_TRUE(con_sesion::hasta([&] {
        return en_pantalla::snackDe(editor) == QStringLiteral("Sube el PDF que te dejó FirmaEC.");
    }));
    selector.elegidos = {archivos.archivo(QStringLiteral("grande.png"), kMaximoDeSubida + 1)};
    editor->subir(false);
    ASSERT_TRUE(con_sesion::hasta([&] {
        return en_pantalla::snackDe(editor) == QStringLiteral("El archivo pasa de 15 MB.");
    }));
}

}  // namespace documento_en_prueba

// The editor's page of a fixture, from its opening to its result.
class ConEditorDeDocumento {
protected:
    // Opens the page with `tarea` and waits for the editor `clave` over `ventana` until `listo`;
    // null when it does not come.
    template <class Editor>
    Editor* abrirPagina(QCoro::Task<bool> tarea, QWidget* ventana, const char* clave,
                        const std::function<bool(Editor*)>& listo) {
        tarea_.emplace(std::move(tarea));
        Editor* editor = nullptr;
        const bool llego = con_sesion::hasta([&] {
            editor = visibleEn<Editor>(ventana, clave);
            return editor && listo(editor);
        });
        EXPECT_TRUE(llego) << clave;
        editor_ = editor;
        return llego ? editor : nullptr;
    }

    // What the page closed with; none when no page was open.
    std::optional<bool> resultado() {
        if (!tarea_) {
            return std::nullopt;
        }
        QCoro::Task<bool> tarea = std::move(*tarea_);
        tarea_.reset();
        const bool fin = esperar(tarea, 10000);
        EXPECT_TRUE(waitFor([&] { return editor_.isNull(); }, 10000));
        return fin;
    }

    bool abierta() const { return tarea_ && !tarea_->isReady() && editor_; }

    // Closes a page still open, without a result.
    void terminarSiSigue() {
        if (tarea_ && editor_ && !tarea_->isReady()) {
            terminarPagina(editor_, false);
        }
        if (tarea_) {
            resultado();
        }
    }

    static bool visible(QWidget* dentro, const char* clave) {
        QWidget* w = findByName(dentro, QString::fromUtf8(clave));
        return w && w->isVisible();
    }
    // The message under the field `clave` while it shows.
    static QString errorDe(QWidget* editor, const char* clave) {
        auto* error = requerido<QLabel>(editor, (std::string(clave) + "-error").c_str());
        return error->isVisible() ? error->text() : QString();
    }
    // Types `texto` over what the field holds; in a line field, a blank text empties it.
    static void escribir(QWidget* campo, const QString& texto) {
        if (auto* linea = qobject_cast<QLineEdit*>(campo)) {
            linea->selectAll();
            if (texto.isEmpty()) {
                QTest::keyClick(linea, Qt::Key_Backspace);
                return;
            }
        }
        QTest::keyClicks(campo, texto);
    }
    // The texts of the labels under `w`.
    static QStringList rotulosDe(QWidget* w) {
        QStringList textos;
        for (QLabel* l : w->findChildren<QLabel*>()) {
            textos << l->text();
        }
        return textos;
    }
    static QString textosDe(QWidget* w) { return rotulosDe(w).join(u'\n'); }

    std::optional<QCoro::Task<bool>> tarea_;
    QPointer<QWidget> editor_;
};
