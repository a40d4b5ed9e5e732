/*
 * Hands the registrar a shared QtPdfRenderer under the PdfRenderer interface.
 */
#include "pdf_render_plugin.h"

#include "plugin_registrar.h"
#include "qt_pdf_renderer.h"

void registerPdfRenderPlugin(PluginRegistrar& registrar) {
    registrar.publish<PdfRenderer>(std::make_shared<QtPdfRenderer>());
}
