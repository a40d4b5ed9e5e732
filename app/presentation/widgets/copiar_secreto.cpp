#include "presentation/widgets/copiar_secreto.h"

#include "core/utils/clock.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QObject>

namespace {

// Holds the clearing timer in the clipboard's care, so the copy is cleared even when the dialog
// that showed the secret has gone; it goes once it has run.
class BorradoDelSecreto : public QObject {
public:
    BorradoDelSecreto(QClipboard* portapapeles, QString texto, Clock& reloj)
        : QObject(portapapeles), texto_(std::move(texto)) {
        temporizador_ = reloj.singleShot(kSecretoEnElPortapapeles, this, [this, portapapeles] {
            if (portapapeles->text(QClipboard::Clipboard) == texto_) {
                portapapeles->clear(QClipboard::Clipboard);
            }
            deleteLater();
        });
    }

private:
    QString texto_;
    TimerHandle temporizador_;
};

}  // namespace

void copiarSecreto(const QString& texto, Clock& reloj) {
    QClipboard* portapapeles = QGuiApplication::clipboard();
    portapapeles->setText(texto, QClipboard::Clipboard);
    new BorradoDelSecreto(portapapeles, texto, reloj);
}
