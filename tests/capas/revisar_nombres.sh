#!/usr/bin/env bash
# Fails when two files of app/ define a class or struct of the same name in the same named
# namespace (or both at global scope). Unity batches and libraries link such twins without a
# word, and one's inline members then run on the other's data.
# Usage: revisar_nombres.sh <folder holding app/>
set -uo pipefail
raiz=${1:?usage: revisar_nombres.sh <folder holding app/>}
cd "$raiz/app" || exit 2

find . -name '*.h' -o -name '*.cpp' | sort | xargs awk '
  FNR == 1 { ns = ""; anonimo = 0 }
  /^namespace \{/ { anonimo = 1 }
  /^}  \/\/ namespace$/ { anonimo = 0 }
  /^namespace [A-Za-z_][A-Za-z_0-9:]* \{/ { ns = $2 "::" }
  /^}  \/\/ namespace [A-Za-z_]/ { ns = "" }
  !anonimo && /^(class|struct) [A-Za-z_][A-Za-z_0-9:]*( final)?( *:| *\{|$)/ {
    nombre = $2; sub(/[^A-Za-z_0-9:].*/, "", nombre); sub(/:$/, "", nombre)
    print ns nombre, substr(FILENAME, 3) ":" FNR
  }' | sort -k1,1 | awk '
  $1 == anterior { if (!dicho) print "nombres: " primero " (" $1 ")"; print "nombres: " $2 " (" $1 ")"; dicho = 1; fallos = 1; next }
  { anterior = $1; primero = $2; dicho = 0 }
  END { exit fallos }'
