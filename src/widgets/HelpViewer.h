#pragma once

#include "common/HelpFile.h"

#include <QPointer>
#include <QWidget>

class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTextBrowser;
class QUrl;

// The help window: the keyword index with a search field on the left, the
// topic on the right. One window serves every request while it is open.
class HelpViewer : public QWidget
{
    Q_OBJECT

public:
    // Shows the help file at the keyword: one matching topic opens at once,
    // otherwise the index opens at the keyword. Returns the window, or null
    // when the file could not be read (the user has been told).
    static HelpViewer* showHelp(const QString& helpFile, const QString& keyword);
    // The open help window, if any.
    static HelpViewer* current();

    explicit HelpViewer(QWidget* parent = nullptr);

    void showKeyword(const QString& keyword);
    void showTopic(int topic);
    // The topic on show, -1 while the index asks for a choice.
    int currentTopic() const { return m_topic; }
    const HelpFile& helpFile() const { return m_help; }

private:
    void fillIndex();
    void txt_SearchEdited(const QString& text);
    void lsv_IndexActivated(QListWidgetItem* item);
    void btn_DisplayClick();
    void txt_TopicAnchorClicked(const QUrl& url);
    void showChoice(const QString& keyword, int matches);

    HelpFile m_help;
    int m_topic = -1;
    QLineEdit* txt_Search;
    QListWidget* lsv_Index;
    QPushButton* btn_Display;
    QPushButton* btn_Close;
    QTextBrowser* txt_Topic;
};
