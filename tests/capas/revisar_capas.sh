#!/usr/bin/env bash
# Fails when a file of a lower layer of app/ includes one of a layer above it.
# Usage: revisar_capas.sh <folder holding app/>
set -uo pipefail
raiz=${1:?usage: revisar_capas.sh <folder holding app/>}
cd "$raiz/app" || exit 2

# folder: the folders its files may not include from.
reglas=(
  "core/errors:core/offline core/network data domain presentation"
  "core/utils:core/offline core/network data domain presentation"
  "core/offline:core/network data presentation"
  "core/archivos:data domain presentation"
  "core/navegador:data domain presentation"
  "core/catalogo:core/offline core/storage data domain presentation"
  "domain:data presentation"
)

# folder: the only folders its files may include from (besides Qt and the standard library).
solo=(
  "core/tienda:core/utils core/tienda"
)

fallos=0
for regla in "${reglas[@]}"; do
  carpeta=${regla%%:*}
  [ -d "$carpeta" ] || continue
  for prohibida in ${regla#*:}; do
    while IFS= read -r linea; do
      echo "capas: $linea (no incluye nada de $prohibida/)"
      fallos=1
    done < <(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"$prohibida/" "$carpeta" \
               --include='*.h' --include='*.cpp')
  done
done
for regla in "${solo[@]}"; do
  carpeta=${regla%%:*}
  [ -d "$carpeta" ] || continue
  permitidas=$(printf '%s/|' ${regla#*:})
  while IFS= read -r linea; do
    echo "capas: $linea (solo incluye de ${regla#*:})"
    fallos=1
  done < <(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"" "$carpeta" \
             --include='*.h' --include='*.cpp' | grep -vE "#[[:space:]]*include[[:space:]]*\"(${permitidas%|})")
done
exit $fallos
