# Run by CPack while it stages the Debian package (DESTDIR being the staging folder): puts the
# copyright file and the changelog in /usr/share/doc/ceilora, the changelog compressed as Debian's
# policy asks (gzip -9, without a timestamp, so that builds stay reproducible).

set (ceiloraDocFolder "${CPACK_PACKAGING_INSTALL_PREFIX}/share/doc/ceilora")
file (INSTALL "${CPACK_CEILORA_DOCUMENTS}/copyright" DESTINATION "${ceiloraDocFolder}")

execute_process (COMMAND gzip -9 --no-name --stdout "${CPACK_CEILORA_DOCUMENTS}/changelog"
                 OUTPUT_FILE "$ENV{DESTDIR}${ceiloraDocFolder}/changelog.gz"
                 COMMAND_ERROR_IS_FATAL ANY)
