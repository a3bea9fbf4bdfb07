# NEWS.md read once, written three ways: the Debian changelog, AppStream's release notes,
# and the date of this version (the manual pages carry it). One source for what each
# version brought, so the three never disagree.
#
# sfp_read_news(<NEWS.md> <package> <maintainer>) sets, in the caller's scope:
#   SFP_RELEASE_DATE        YYYY-MM-DD of PROJECT_VERSION
#   SFP_DEBIAN_CHANGELOG    the Debian changelog text, newest first
#   SFP_APPSTREAM_RELEASES  <release> elements, newest first
# Stops the configure when the newest heading is not PROJECT_VERSION.

# "Thu, 10 Dec 2026 00:00:00 +0000" for 2026-12-10, as Debian changelogs date entries.
function(_sfp_rfc2822_date out year month day)
    # Leading zeros off: math() must read them as decimal numbers.
    string(REGEX REPLACE "^0" "" m "${month}")
    string(REGEX REPLACE "^0" "" d "${day}")
    # Sakamoto's weekday rule, 0 = Sunday.
    set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
    math(EXPR index "${m} - 1")
    list(GET offsets ${index} offset)
    set(y ${year})
    if(m LESS 3)
        math(EXPR y "${y} - 1")
    endif()
    math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${d}) % 7")
    set(days Sun Mon Tue Wed Thu Fri Sat)
    set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
    list(GET days ${weekday} dayName)
    list(GET months ${index} monthName)
    set(${out} "${dayName}, ${day} ${monthName} ${year} 00:00:00 +0000" PARENT_SCOPE)
endfunction()

function(_sfp_xml_text out text)
    string(REPLACE "&" "&amp;" text "${text}")
    string(REPLACE "<" "&lt;" text "${text}")
    string(REPLACE ">" "&gt;" text "${text}")
    string(REPLACE "`" "" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(sfp_read_news news package maintainer)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${news}")
    file(READ "${news}" text)
    # One list element per line: ';' would split a line, brackets and backslashes would
    # change how the list splits; they travel as control characters until used.
    string(ASCII 1 semicolon)
    string(ASCII 2 open)
    string(ASCII 3 close)
    string(ASCII 4 backslash)
    string(REPLACE "\\" "${backslash}" text "${text}")
    string(REPLACE ";" "${semicolon}" text "${text}")
    string(REPLACE "[" "${open}" text "${text}")
    string(REPLACE "]" "${close}" text "${text}")
    string(REPLACE "\n" ";" lines "${text}")
    list(APPEND lines "## end")

    set(changelog "")
    set(releases "")
    set(version "")
    set(items "")    # the current version's items, each as Debian changelog lines
    set(xmlItems "")
    set(item "")     # the current item: its lines
    set(newest "")
    foreach(line IN LISTS lines)
        string(REPLACE "${semicolon}" ";" line "${line}")
        string(REPLACE "${open}" "[" line "${line}")
        string(REPLACE "${close}" "]" line "${line}")
        string(REPLACE "${backslash}" "\\" line "${line}")
        string(LENGTH "${line}" length)
        if(NOT version STREQUAL "" AND line MATCHES "^(- |  )" AND length GREATER 78)
            message(FATAL_ERROR "${news}: \"${line}\" is longer than 78 characters: the "
                "Debian changelog takes it indented by two more, and holds 80")
        endif()
        # An item ends at anything that does not continue it.
        if(NOT item STREQUAL "" AND NOT line MATCHES "^  [^ ]")
            string(APPEND items "${item}\n")
            string(REGEX REPLACE "\n    " " " flat "${item}")
            string(REGEX REPLACE "^  \\* " "" flat "${flat}")
            _sfp_xml_text(flat "${flat}")
            string(APPEND xmlItems "          <li>${flat}</li>\n")
            set(item "")
        endif()
        if(line MATCHES "^## ")
            if(NOT version STREQUAL "")
                if(items STREQUAL "")
                    message(FATAL_ERROR "${news}: version ${version} says nothing it brought "
                        "(no line starting with \"- \")")
                endif()
                _sfp_rfc2822_date(stamp ${year} ${month} ${day})
                string(APPEND changelog "${package} (${version}) unstable; urgency=medium\n\n"
                    "${items}\n -- ${maintainer}  ${stamp}\n\n")
                string(APPEND releases "    <release version=\"${version}\" "
                    "date=\"${year}-${month}-${day}\">\n      <description>\n        <ul>\n"
                    "${xmlItems}        </ul>\n      </description>\n    </release>\n")
            endif()
            if(line STREQUAL "## end")
                break()
            endif()
            if(NOT line MATCHES "^## ([0-9]+\\.[0-9]+\\.[0-9]+) \\(([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])\\)$")
                message(FATAL_ERROR "${news}: \"${line}\" is not \"## VERSION (YYYY-MM-DD)\"")
            endif()
            set(version ${CMAKE_MATCH_1})
            set(year ${CMAKE_MATCH_2})
            set(month ${CMAKE_MATCH_3})
            set(day ${CMAKE_MATCH_4})
            if(month LESS 1 OR month GREATER 12 OR day LESS 1 OR day GREATER 31)
                message(FATAL_ERROR "${news}: \"${line}\": no such date")
            endif()
            if(newest STREQUAL "")
                set(newest ${version})
                set(newestDate "${year}-${month}-${day}")
            endif()
            set(items "")
            set(xmlItems "")
        elseif(NOT version STREQUAL "" AND line MATCHES "^- (.*)$")
            set(item "  * ${CMAKE_MATCH_1}")
        elseif(NOT item STREQUAL "" AND line MATCHES "^  ([^ ].*)$")
            string(APPEND item "\n    ${CMAKE_MATCH_1}")
        endif()
    endforeach()

    if(NOT newest STREQUAL PROJECT_VERSION)
        message(FATAL_ERROR "${news}: the newest version there is \"${newest}\", the project's "
            "is ${PROJECT_VERSION}: add a \"## ${PROJECT_VERSION} (YYYY-MM-DD)\" section saying "
            "what it brings")
    endif()
    string(REGEX REPLACE "\n+$" "" releases "${releases}")
    set(SFP_RELEASE_DATE "${newestDate}" PARENT_SCOPE)
    set(SFP_DEBIAN_CHANGELOG "${changelog}" PARENT_SCOPE)
    set(SFP_APPSTREAM_RELEASES "${releases}" PARENT_SCOPE)
endfunction()

# The Debian copyright file (machine-readable format) from LICENSE: its copyright line and
# the licence text, which is the one Debian calls Expat.
function(sfp_debian_copyright out license)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${license}")
    file(READ "${license}" text)
    if(NOT text MATCHES "^MIT License\n\nCopyright \\(c\\) ([^\n]+)\n\n(.*[^\n])\n*$")
        message(FATAL_ERROR "${license}: not the MIT licence with one copyright line")
    endif()
    set(holder "${CMAKE_MATCH_1}")
    set(body "${CMAKE_MATCH_2}")
    string(REPLACE "\n\n" "\n.\n" body "${body}")
    string(REPLACE "\n" "\n " body "${body}")
    string(CONCAT text "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
        "Upstream-Name: ${PROJECT_NAME}\n\nFiles: *\nCopyright: ${holder}\nLicense: Expat\n"
        " ${body}\n")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()
