# The message box tests and the screenshot tool, both on the layered UI tests' helpers. Included
# from ui/windows/CMakeLists.txt.
set(MSGBOX_TEST_DIR ${CMAKE_CURRENT_SOURCE_DIR}/tests)
set(MSGBOX_TEST_SUPPORT
    ${CMAKE_SOURCE_DIR}/ui/layer/tests/LayerTestSupport.cpp
    ${MSGBOX_TEST_DIR}/MessageBoxTestSupport.cpp
    ${CMAKE_SOURCE_DIR}/resources/Artwork.rc
    ${CMAKE_SOURCE_DIR}/resources/Dialogs.rc)

add_executable(ui_messagebox_tests
    ${MSGBOX_TEST_DIR}/MessageBoxTests.cpp
    ${CMAKE_SOURCE_DIR}/ui/layer/tests/TestMain.cpp
    ${MSGBOX_TEST_SUPPORT})
uninst_warnings(ui_messagebox_tests)
uninst_define_wine_path(ui_messagebox_tests UNINST_GOLDEN_DIR ${MSGBOX_TEST_DIR}/golden NARROW)
uninst_define_wine_path(ui_messagebox_tests UNINST_TEST_OUTPUT_DIR ${CMAKE_CURRENT_BINARY_DIR} NARROW)
target_link_libraries(ui_messagebox_tests PRIVATE uninst_ui_windows GTest::gtest)
# Real windows on one display: one such test at a time.
uninst_add_gtest(ui_messagebox_tests LOCKS ui-display)

# message_box_shot.exe FOLDER [TYPE [TEXT]]: writes FOLDER\message_box.png (see the source).
add_executable(message_box_shot ${MSGBOX_TEST_DIR}/MessageBoxShot.cpp ${MSGBOX_TEST_SUPPORT})
uninst_program(message_box_shot)
uninst_define_wine_path(message_box_shot UNINST_GOLDEN_DIR ${MSGBOX_TEST_DIR}/golden NARROW)
uninst_define_wine_path(message_box_shot UNINST_TEST_OUTPUT_DIR ${CMAKE_CURRENT_BINARY_DIR} NARROW)
target_link_libraries(message_box_shot PRIVATE uninst_ui_windows)
