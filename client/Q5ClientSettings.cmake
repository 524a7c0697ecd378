# Values a deployment shares with its CRM web server. These are the build's defaults; q5.ini beside
# the program overrides them without rebuilding (section [q5]).
set(Q5_REQUEST_KEY "Q5rKey" CACHE STRING "Key of the client's own requests (6 ASCII characters, as the web server's)")
set(Q5_TEL_KEY "Q5tKey" CACHE STRING "Key of phone numbers in web addresses (6 ASCII characters, as the web server's)")
set(Q5_MAKER_SITE_URL "http://127.0.0.1/" CACHE STRING "Maker's web site shown in the About box")
set(Q5_MAKER_NAME "恒远科技" CACHE STRING "Maker's company name shown in the About box")
set(Q5_MAKER_TEL "400-000-0000" CACHE STRING "Maker's contact telephone shown in the About box")
