# Runs zorbex_render with good and bad command lines and checks each exit
# status, a word of its message, and whether the output file exists.
#   cmake -DRENDER=<tool> -DPRESET=<a good preset> -DWORK=<scratch folder> -P RenderExitStatuses.cmake

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(READ "${PRESET}" preset_text)

# Presets the guarded reader refuses, and one of another product.
string(REPLACE "com.morvel.brasmoriazorbex" "com.example.other" other_product "${preset_text}")
file(WRITE "${WORK}/other-product.mzrp" "${other_product}")
file(WRITE "${WORK}/not-a-patch.mzrp" "<?xml version=\"1.0\"?>\n<somethingElse/>\n")
file(WRITE "${WORK}/entity.mzrp" "<!DOCTYPE morvelPatch [<!ENTITY a \"aaaa\">]><morvelPatch>&a;</morvelPatch>")
file(WRITE "${WORK}/not-audio.wav" "not a wave file")
string(REPLACE "<Value property=\"ampType\" type=\"number\">0</Value>"
               "<Value property=\"ampType\" type=\"number\">2</Value>" amp_c "${preset_text}")
file(WRITE "${WORK}/amp-c.mzrp" "${amp_c}")
string(REPLACE "<Text property=\"irPathText\" type=\"text\"/>"
               "<Text property=\"irPathText\" type=\"text\">${WORK}/missing-response.wav</Text>"
               missing_response "${preset_text}")
file(WRITE "${WORK}/missing-response.mzrp" "${missing_response}")

set(failures 0)
# check(<name> <expected status> <regex of the output> <output file or "-"> <expect file: YES/NO> args...)
function(check name expected pattern out expect_file)
    if(NOT out STREQUAL "-")
        file(REMOVE "${out}")
    endif()
    execute_process(COMMAND "${RENDER}" ${ARGN}
        WORKING_DIRECTORY "${WORK}"
        RESULT_VARIABLE status OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr
        TIMEOUT 600)
    set(problems "")
    if(NOT status STREQUAL "${expected}")
        string(APPEND problems " exit status ${status}, expected ${expected};")
    endif()
    if(NOT "${stdout}${stderr}" MATCHES "${pattern}")
        string(APPEND problems " output does not match \"${pattern}\";")
    endif()
    if(NOT out STREQUAL "-")
        if(expect_file AND NOT EXISTS "${out}")
            string(APPEND problems " ${out} was not written;")
        elseif(NOT expect_file AND EXISTS "${out}")
            string(APPEND problems " ${out} was written by a failed render;")
        endif()
        if(EXISTS "${out}.part")
            string(APPEND problems " ${out}.part left behind;")
        endif()
    endif()
    if(problems)
        message(SEND_ERROR "${name}:${problems}\n--- stdout\n${stdout}\n--- stderr\n${stderr}")
    else()
        message(STATUS "${name}: ok")
    endif()
endfunction()

set(short --seconds 0.2 --block 256)

check("help lists parameters, choices and programs" 0
      "ampType +one of \"A\" \\(0\\), \"B\" \\(1\\), \"C\" \\(2\\); A.*cabTypeA.*Heavy Ultra.*limiterOn +on or off.*\n +11  Brown Hair"
      - NO --help)
check("unknown option" 2 "unknown argument: --bogus" - NO --bogus)
check("program out of range" 2 "--program takes 0 to 11" - NO --program 12)
check("option without its value" 2 "--preset needs a value" - NO --preset)
check("unknown parameter" 2 "no parameter named \"loudness\"" "${WORK}/x.wav" NO --out x.wav ${short} loudness=1)
check("choice outside its list" 2 "ampType takes one of: A, B, C" "${WORK}/x.wav" NO --out x.wav ${short} ampType=Z)
check("knob outside 0..1" 2 "ampGain takes a value from 0 to 1" "${WORK}/x.wav" NO --out x.wav ${short} ampGain=2)
check("missing input" 1 "cannot read .*missing.wav" "${WORK}/x.wav" NO --in missing.wav --out x.wav)
check("input that is not audio" 1 "cannot read .*not-audio.wav" "${WORK}/x.wav" NO --in not-audio.wav --out x.wav)
check("missing preset" 1 "cannot read .*missing.mzrp as a preset" "${WORK}/x.wav" NO
      --preset missing.mzrp --out x.wav ${short})
check("preset that is not a patch" 1 "not a Brasmoria Zorbex preset" "${WORK}/x.wav" NO
      --preset not-a-patch.mzrp --out x.wav ${short})
check("preset of another product" 1 "preset of another product" "${WORK}/x.wav" NO
      --preset other-product.mzrp --out x.wav ${short})
check("preset with an entity declaration" 1 "as a preset" "${WORK}/x.wav" NO
      --preset entity.mzrp --out x.wav ${short})
check("output folder that does not exist" 1 "cannot write" "${WORK}/no/such/folder/x.wav" NO
      --out no/such/folder/x.wav ${short})
check("user response that does not load" 1 "did not load" "${WORK}/x.wav" NO
      --preset missing-response.mzrp --out x.wav ${short})
check("render with a preset and a setting" 0 "Rendered 0.20 s" "${WORK}/good.wav" YES
      --program 3 --preset amp-c.mzrp --out good.wav ${short} ampGain=0.8)

# A WAV file cut off part-way (a download that stopped): its header declares
# 2 s of audio, the file holds the first 0.5 s. The render is of what the
# file holds, and says on the standard error that it was cut short.
execute_process(COMMAND "${RENDER}" --seconds 2 --block 256 --out full.wav
    WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET TIMEOUT 600)
file(READ "${WORK}/full.wav" header LIMIT 1024 HEX)
string(FIND "${header}" "64617461" data_chunk) # "data"
if(NOT status EQUAL 0 OR data_chunk LESS 0)
    message(FATAL_ERROR "could not make the WAV file to cut (status ${status})")
endif()
# The audio starts after the chunk's name and size; 24-bit stereo frames.
math(EXPR held_bytes "${data_chunk} / 2 + 8 + 24000 * 6")
math(EXPR last_byte "${held_bytes} - 1")
# (a byte range of a file: CMake 3.24 or later, as Debian 12 has)
file(DOWNLOAD "file://${WORK}/full.wav" "${WORK}/cut.wav" RANGE_END ${last_byte} STATUS copied)
file(SIZE "${WORK}/cut.wav" cut_size)
if(NOT cut_size EQUAL held_bytes)
    message(FATAL_ERROR "could not cut the WAV file: ${copied}, ${cut_size} bytes")
endif()
execute_process(COMMAND "${RENDER}" --in cut.wav --out from-cut.wav --block 256
    WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE status OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr TIMEOUT 600)
set(problems "")
if(NOT status EQUAL 0)
    string(APPEND problems " exit status ${status}, expected 0;")
endif()
if(NOT stderr MATCHES "cut.wav is cut short: its header declares 2.00 s of audio, the file holds 0.50 s")
    string(APPEND problems " no word on the standard error that the file is cut short;")
endif()
if(NOT stdout MATCHES "Rendered 0.50 s")
    string(APPEND problems " not 0.5 s rendered;")
endif()
# The output is written the same way as full.wav: the same header, the held frames.
if(EXISTS "${WORK}/from-cut.wav")
    file(SIZE "${WORK}/from-cut.wav" rendered_size)
else()
    set(rendered_size 0)
endif()
if(NOT rendered_size EQUAL held_bytes)
    string(APPEND problems " output of ${rendered_size} bytes, expected ${held_bytes};")
endif()
if(problems)
    message(SEND_ERROR "cut-off WAV input:${problems}\n--- stdout\n${stdout}\n--- stderr\n${stderr}")
else()
    message(STATUS "cut-off WAV input: ok")
endif()
