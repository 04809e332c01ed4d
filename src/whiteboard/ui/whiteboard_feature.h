// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/data_folder.h"
#include "shell/main_window_feature.h"
#include "whiteboard/board_link.h"
#include "whiteboard/own_documents.h"
#include "whiteboard/own_documents_source.h"
#include "whiteboard/ui/whiteboard_panel.h"

#include <QPointer>

#include <memory>

namespace norvelo {

class CNorveloDlg;
class CWbMyFileList;
class FriendDocsController;
class Client;
class WhiteboardPage;

// The whiteboard on the main window's whiteboard page: the canvas and its tool bar, the
// partner's actions that arrive during a call, the page's Clear button, and the own documents
// with their pane, opened, protected and deleted from the page's buttons.
class WhiteboardFeature final : public MainWindowFeature {
public:
    // dataFolder: where the whiteboard's folders are.
    WhiteboardFeature(CNorveloDlg& window, Client& client,
                      const std::filesystem::path& dataFolder = DataFolder());
    ~WhiteboardFeature() override;

    WhiteboardPanel& panel() { return *m_panel; }
    OwnDocuments& ownDocuments() { return m_own; }
    CWbMyFileList* ownList() const;
    FriendDocsController& friendDocs() { return *m_friendDocs; }

    std::vector<UiMsg> handledMessages() const override;
    std::vector<int> handledCommands() const override;
    std::intptr_t handleUiMessage(const UiMessage& message) override;
    void handleCommand(int commandId) override;
    void windowReady() override;
    void networkStarted() override;
    void languageChanged(UiLanguage lang) override;

    // Opens the selected own document on the whiteboard; false when none could be read.
    bool openSelectedDocument();
    // Opens an own document on the whiteboard by its file; false when it could not be read.
    bool openDocument(const std::filesystem::path& path);
    // The own documents changed (a new one was added): the pane shows them again.
    void reloadDocuments();

private:
    void clearBoard();
    void toggleMyDocs();
    void toggleFriendDocs();
    // Opens a copy fetched from a friend; no own document is then the one shown.
    bool openFriendCopy(const std::filesystem::path& path);
    // Shows a document file on the pages; `own` is the own document it is, if any.
    bool showDocument(const std::filesystem::path& path, std::optional<std::filesystem::path> own);
    void deleteSelectedDocument();
    void setSelectedPassword();
    void showPageTabs(int pages);
    void updateDocumentButtons();
    // A document file that could not be deleted or rewritten; the list did not change.
    void showFileError();

    CNorveloDlg& m_window;
    Client& m_client;
    EngineBoardLink m_link;
    std::unique_ptr<WhiteboardPanel> m_panel;
    OwnDocuments m_own;
    // Owned by the page once shown there, else by the feature.
    QPointer<CWbMyFileList> m_list;
    bool m_myDocsShown = false;
    // The friends' side of the pane, and what the friends' fetches may take of ours.
    OwnDocumentsSource m_ownSource{m_own};
    std::unique_ptr<FriendDocsController> m_friendDocs;
    bool m_friendDocsShown = false;
};

} // namespace norvelo
