/*
 * Creates the Qt dialog implementation and hands it to the registrar as FileSelector.
 */
#include "file_selector_plugin.h"

#include "plugin_registrar.h"
#include "qt_file_selector.h"

void registerFileSelectorPlugin(PluginRegistrar& registrar) {
    registrar.publish<FileSelector>(std::make_shared<QtFileSelector>());
}
