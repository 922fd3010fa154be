# The stand-in's cloud pages (a library that tests link), the page installer and the demo
# executable "rezed-service". Included by this folder's CMakeLists.txt after rezed_service.
find_package(DCMTK REQUIRED CONFIG)
find_package(OpenSSL REQUIRED)

add_library(rezed_pages STATIC
    ${CMAKE_CURRENT_LIST_DIR}/StudyCatalog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Accounts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CloudPages.cpp
)
target_include_directories(rezed_pages PUBLIC ${CMAKE_CURRENT_LIST_DIR} ${PROJECT_SOURCE_DIR})
target_link_libraries(rezed_pages PUBLIC DCMTK::dcmdata DCMTK::ofstd OpenSSL::Crypto)

if(TARGET rezed_service)
    target_sources(rezed_pages PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ServiceSetup.cpp)
    target_link_libraries(rezed_pages PUBLIC rezed_service)

    add_executable(rezed-service ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
    target_link_libraries(rezed-service PRIVATE rezed_pages
        DCMTK::dcmjpeg DCMTK::dcmjpls DCMTK::dcmimage DCMTK::dcmimgle)
endif()
