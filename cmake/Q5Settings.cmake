# Values a deployment shares with its CRM web server, and the maker it names. These are the build's
# defaults, defined once for every room that uses them (q5, the control's about box, the CRM
# stand-in, the package's q5.ini); q5.ini beside the program overrides q5's without rebuilding
# (section [q5]).
set(Q5_REQUEST_KEY "Q5rKey" CACHE STRING "Key of the client's own requests (6 ASCII characters, as the web server's)")
set(Q5_TEL_KEY "Q5tKey" CACHE STRING "Key of phone numbers in web addresses (6 ASCII characters, as the web server's)")
set(Q5_MAKER_SITE_URL "http://127.0.0.1/" CACHE STRING "Maker's web site shown in the About box")
set(Q5_MAKER_NAME "q5 workstation team" CACHE STRING "Maker's company name: q5's About box, the control's copyright line")
set(Q5_MAKER_TEL "400-000-0000" CACHE STRING "Maker's contact telephone shown in the About box")
