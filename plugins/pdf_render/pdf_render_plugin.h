#pragma once

class PluginRegistrar;

// Publishes PdfRenderer over QtPdf.
void registerPdfRenderPlugin(PluginRegistrar& registrar);
