#pragma once

#include <QWidget>

class CampanasProvider;
class ContenidoDePestanas;
class FileSelector;
class QTabBar;

// The page at "/campanas": the tabs "Áreas de clientes" (tab data "campanas-areas") and
// "Campañas" ("campanas-envios") over one content at a time, opening on the areas. It loads
// the holder after its first frame while the holder is still idle; later visits do not reload
// (the tabs' pull does). Key: "campanas", its tab bar "campanas-pestanas".
class CampanasScreen : public QWidget {
    Q_OBJECT
public:
    // Without a selector the new campaign offers no file.
    explicit CampanasScreen(CampanasProvider& campanas, FileSelector* selector = nullptr,
                            QWidget* parent = nullptr);

    QTabBar* barra() const { return barra_; }
    // The content of the tab shown.
    QWidget* contenido() const;

private:
    QTabBar* barra_ = nullptr;
    ContenidoDePestanas* contenidos_ = nullptr;
};
