# Writes the built-in WHO tables: cmake -DDATOS=<folder of the .txt files> -DSALIDA=<file.cpp> -P
# Each value is copied as written in its file. A table whose rows per sex or first or last
# abscissa differ from the expected ones fails the build.

# name | file | first abscissa | step | rows per sex | last abscissa
set(tablas
  "peso_edad_0a5|weianthro.txt|0|1|1827|1826"
  "talla_edad_0a5|lenanthro.txt|0|1|1827|1826"
  "imc_edad_0a5|bmianthro.txt|0|1|1827|1826"
  "pc_edad_0a5|hcanthro.txt|0|1|1827|1826"
  "peso_longitud|wflanthro.txt|45.0|0.1|651|110.0"
  "peso_talla|wfhanthro.txt|65.0|0.1|551|120.0"
  "peso_edad_5a10|wfawho2007.txt|60|1|62|121"
  "talla_edad_5a19|hfawho2007.txt|60|1|170|229"
  "imc_edad_5a19|bfawho2007.txt|60|1|170|229")

# "45.0" and "45" are the same abscissa.
function(abscisa texto salida)
  string(REGEX REPLACE "^([0-9]+)\\.0*$" "\\1" texto "${texto}")
  set(${salida} "${texto}" PARENT_SCOPE)
endfunction()

set(codigo "// Generated from app/assets/oms by generar_tablas_oms.cmake. Do not edit.\n")
string(APPEND codigo "#include \"core/pediatria/tablas_oms.h\"\n\n")
string(APPEND codigo "const TablaOmsCruda tablasOms[] = {\n")
foreach(tabla IN LISTS tablas)
  string(REPLACE "|" ";" campos "${tabla}")
  list(GET campos 0 nombre)
  list(GET campos 1 archivo)
  list(GET campos 2 inicio)
  list(GET campos 3 paso)
  list(GET campos 4 filas)
  list(GET campos 5 ultima)
  abscisa("${inicio}" inicio_esperado)
  abscisa("${ultima}" ultima_esperada)

  file(STRINGS "${DATOS}/${archivo}" lineas)
  list(POP_FRONT lineas)  # header
  foreach(sexo 1 2)
    set(texto_${sexo} "")
    set(cuenta_${sexo} 0)
    set(primera_${sexo} "")
    set(final_${sexo} "")
  endforeach()
  foreach(linea IN LISTS lineas)
    string(REPLACE "\r" "" linea "${linea}")
    if(linea STREQUAL "")
      continue()
    endif()
    string(REPLACE "\t" ";" celdas "${linea}")
    list(GET celdas 0 sexo)
    list(GET celdas 1 x)
    list(GET celdas 2 l)
    list(GET celdas 3 m)
    list(GET celdas 4 s)
    if(NOT sexo MATCHES "^[12]$")
      message(FATAL_ERROR "${archivo}: sexo desconocido en «${linea}»")
    endif()
    if(cuenta_${sexo} EQUAL 0)
      set(primera_${sexo} "${x}")
    endif()
    set(final_${sexo} "${x}")
    math(EXPR cuenta_${sexo} "${cuenta_${sexo}} + 1")
    if(texto_${sexo} STREQUAL "")
      set(texto_${sexo} "\n     \"${l},${m},${s}")
    else()
      string(APPEND texto_${sexo} ";\"\n     \"${l},${m},${s}")
    endif()
  endforeach()
  foreach(sexo 1 2)
    abscisa("${primera_${sexo}}" primera)
    abscisa("${final_${sexo}}" final)
    if(NOT cuenta_${sexo} EQUAL filas OR NOT primera STREQUAL inicio_esperado
       OR NOT final STREQUAL ultima_esperada)
      message(FATAL_ERROR "${archivo}, sexo ${sexo}: ${cuenta_${sexo}} filas de "
        "${primera_${sexo}} a ${final_${sexo}}; se esperan ${filas} de ${inicio} a ${ultima}")
    endif()
  endforeach()
  string(APPEND codigo "    {\"${nombre}\", ${inicio}, ${paso},${texto_1}\",${texto_2}\"},\n")
endforeach()
string(APPEND codigo "};\n\nconst int numeroDeTablasOms = int(sizeof tablasOms / sizeof tablasOms[0]);\n")

# Rewritten only when it changes, so a touched data file does not rebuild the library.
file(WRITE "${SALIDA}.nuevo" "${codigo}")
file(COPY_FILE "${SALIDA}.nuevo" "${SALIDA}" ONLY_IF_DIFFERENT)
file(REMOVE "${SALIDA}.nuevo")
