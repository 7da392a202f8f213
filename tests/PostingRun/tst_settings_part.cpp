// What the settings screen asks of the posting service: the access rows, the long-lived Claude
// code (saved only when the Secret Service takes it), and the backup brain's state and removal.
// Runs twice: with gnome-keyring as the Secret Service, and with no session bus at all.
#include "Core/Keychain.h"
#include "Core/Settings.h"
#include "Model/PostingState.h"
#include "Posting/LocalModel.h"
#include "PostingRig.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace corvane;
using namespace corvane::test;

class TestSettingsPart : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;

private Q_SLOTS:
    void initTestCase() { home = std::make_unique<TestHome>(); }

    void accessRows()
    {
        PostingRig rig;
        rig.make();
        QVERIFY(rig.ports().browserAccess->showsBrowserAccess());
        QVERIFY(rig.ports().browserAccess->browserAccessAllowed());
        rig.settings->setValue(QStringLiteral("CVPretendNoMacAccess"), true);
        QVERIFY(!rig.ports().browserAccess->browserAccessAllowed());
    }

    void theCodeIsCalledSavedOnlyWhenTheSecretServiceHasIt()
    {
        const bool secretService = qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
        PostingRig rig;
        rig.make();
        QVERIFY(!rig.ports().claude->hasClaudeLongCode());
        const QString code = QStringLiteral("sk-ant-oat01-") + QString(40, u'k');
        const bool stored = await(rig.ports().claude->saveClaudeLongCode(code));
        QCOMPARE(stored, secretService);
        QCOMPARE(rig.ports().claude->hasClaudeLongCode(), secretService);
        QCOMPARE(rig.keychain->get(QStringLiteral("claude-long-code")).has_value(), secretService);
        if (!secretService)
            return;

        // What the Secret Service holds is what a fresh keychain reads back.
        Keychain fresh(rig.keychain->serviceName());
        await(fresh.load({ QStringLiteral("claude-long-code") }));
        QCOMPARE(fresh.get(QStringLiteral("claude-long-code")), code);

        rig.ports().claude->removeClaudeLongCode();
        QVERIFY(!rig.ports().claude->hasClaudeLongCode());
        QVERIFY(await(rig.keychain->flush()));
        Keychain after(rig.keychain->serviceName());
        await(after.load({ QStringLiteral("claude-long-code") }));
        QCOMPARE(after.get(QStringLiteral("claude-long-code")), std::nullopt);
    }

    void backupBrain()
    {
        PostingRig rig;
        const QString runner = rig.programDir.filePath(QStringLiteral("llama-server"));
        QFile script(runner);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nexit 0\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString support = AppModel::supportFolder(rig.services.dataRoot, rig.services.profile);
        LocalModel::Setup setup;
        setup.supportDir = support;
        setup.network = rig.network;
        setup.runnerPlaces = { runner };
        rig.parts.localModel = std::make_shared<LocalModel>(setup);
        rig.make();

        BackupBrain::State brain = rig.ports().backupBrain->state();
        QVERIFY(brain.runnerFound);
        QVERIFY(!brain.installed);
        QDir().mkpath(rig.parts.localModel->brainDir());
        for (const LocalModel::File& file : LocalModel::defaultFiles()) {
            QFile model(QDir(rig.parts.localModel->brainDir()).filePath(file.name));
            QVERIFY(model.open(QIODevice::WriteOnly));
            model.write(QByteArray(1000, 'm'));
        }
        brain = rig.ports().backupBrain->state();
        QVERIFY(brain.installed);
        QVERIFY(brain.sizeOnDisk >= 2000);

        rig.ports().backupBrain->remove();
        brain = rig.ports().backupBrain->state();
        QVERIFY(!brain.installed);
        QCOMPARE(brain.sizeOnDisk, 0);
    }
};

QTEST_MAIN(TestSettingsPart)
#include "tst_settings_part.moc"
