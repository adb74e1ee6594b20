# The message box tests and the screenshot tool, both on the layered UI tests' helpers. Included
# from ui/windows/CMakeLists.txt.
set(MSGBOX_TEST_DIR ${CMAKE_CURRENT_SOURCE_DIR}/tests)
set(MSGBOX_RESOURCES ${CMAKE_SOURCE_DIR}/resources/Artwork.rc ${CMAKE_SOURCE_DIR}/resources/Dialogs.rc)

add_library(uninst_messagebox_testsupport STATIC ${MSGBOX_TEST_DIR}/MessageBoxTestSupport.cpp)
uninst_warnings(uninst_messagebox_testsupport)
target_link_libraries(uninst_messagebox_testsupport PUBLIC uninst_ui_windows uninst_ui_layer_testsupport)

add_executable(ui_messagebox_tests ${MSGBOX_TEST_DIR}/MessageBoxTests.cpp ${MSGBOX_TEST_DIR}/AccessibleTestSupport.cpp
                                   ${MSGBOX_RESOURCES})
uninst_warnings(ui_messagebox_tests)
target_link_libraries(ui_messagebox_tests PRIVATE uninst_messagebox_testsupport uninst_ui_windows_golden
                                                  uninst_ui_test_main GTest::gtest oleacc)
# Real windows on one display: one such test at a time.
uninst_add_gtest(ui_messagebox_tests LOCKS ui-display)

# message_box_shot.exe FOLDER [TYPE [TEXT]]: writes FOLDER\message_box.png (see the source).
add_executable(message_box_shot ${MSGBOX_TEST_DIR}/MessageBoxShot.cpp ${MSGBOX_RESOURCES})
uninst_program(message_box_shot)
target_link_libraries(message_box_shot PRIVATE uninst_messagebox_testsupport uninst_ui_windows_golden)
