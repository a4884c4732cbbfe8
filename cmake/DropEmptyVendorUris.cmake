# cmake -DTTL_FILE=<dsp.ttl> -P DropEmptyVendorUris.cmake
# Removes the maintainer's homepage and mailbox statements whose URI is empty from a TTL file.

file (READ "${TTL_FILE}" ttl)
string (REGEX REPLACE "[ \t]*foaf:(homepage|mbox) <> ;\n" "" ttl "${ttl}")
file (WRITE "${TTL_FILE}" "${ttl}")
